// The chain of named stages: what each outcome makes of the stages after it.
#include "pipeline/stagechain.h"

#include <QTest>

Q_DECLARE_METATYPE(StageOutcome)

char *toString(const StageOutcome &outcome)
{
    static const char *const kinds[] = {"Continue", "Stop", "SendNow", "ResumeAt"};
    QByteArray text(kinds[int(outcome.kind())]);
    if (!outcome.stage().empty())
        text += ' ' + QByteArray(outcome.stage().data(), qsizetype(outcome.stage().size()));
    return qstrdup(text.constData());
}

class tst_StageChain : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void resumesAtANamedStage();
    void splicesAnotherChain();
    void clearedByAStage();
};

namespace {

// Stages a to e and the hand-over; b answers with the outcome under test, the rest go on.
struct Recorder
{
    QStringList ran;
    FunctionStage a{note("a")}, b{note("b")}, c{note("c")}, d{note("d")}, e{note("e")},
        handOver{note("hand-over")};
    StageChain chain;

    Recorder()
    {
        chain.append("a", &a);
        chain.append("b", &b);
        chain.append("c", &c);
        chain.append("empty", nullptr);
        chain.append("d", &d);
        chain.append(StageChain::HandOver, &handOver);
        chain.append("e", &e);
    }
    FunctionStage::Function note(const char *name)
    {
        return [this, name](MessageState &) {
            ran.append(QString::fromLatin1(name));
            return StageOutcome::Continue;
        };
    }
};

} // namespace

void tst_StageChain::outcomes_data()
{
    QTest::addColumn<StageOutcome>("outcome"); // what b answers
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<StageOutcome>("last"); // what the chain answers

    const StageOutcome stopped = StageOutcome::Stop;
    QTest::newRow("continue") << StageOutcome::Continue << QStringList{"a", "b", "c", "d", "hand-over", "e"}
                              << StageOutcome::Continue;
    QTest::newRow("stop") << stopped << QStringList{"a", "b"} << stopped;
    QTest::newRow("send now") << StageOutcome::SendNow << QStringList{"a", "b", "hand-over", "e"}
                              << StageOutcome::Continue;
    QTest::newRow("resume ahead") << StageOutcome::resumeAt("d")
                                  << QStringList{"a", "b", "d", "hand-over", "e"} << StageOutcome::Continue;
    QTest::newRow("resume at an empty place")
        << StageOutcome::resumeAt("empty") << QStringList{"a", "b", "d", "hand-over", "e"}
        << StageOutcome::Continue;
    // A jump back or to no stage would run stages twice or nowhere: the message ends.
    QTest::newRow("resume behind") << StageOutcome::resumeAt("a") << QStringList{"a", "b"}
                                   << StageOutcome::resumeAt("a");
    QTest::newRow("resume at itself")
        << StageOutcome::resumeAt("b") << QStringList{"a", "b"} << StageOutcome::resumeAt("b");
    QTest::newRow("resume at no stage")
        << StageOutcome::resumeAt("z") << QStringList{"a", "b"} << StageOutcome::resumeAt("z");
}

void tst_StageChain::outcomes()
{
    QFETCH(StageOutcome, outcome);
    Recorder recorder;
    recorder.b.setFunction([&](MessageState &) {
        recorder.ran.append(QStringLiteral("b"));
        return outcome;
    });
    MessageState state;
    QTEST(recorder.chain.run(state), "last");
    QTEST(recorder.ran, "ran");
}

// The way a deferred answer comes back: from the stage named on, the ones before untouched.
void tst_StageChain::resumesAtANamedStage()
{
    Recorder recorder;
    MessageState state;
    QCOMPARE(recorder.chain.resume("d", state), StageOutcome::Continue);
    QCOMPARE(recorder.ran, (QStringList{"d", "hand-over", "e"}));
    QCOMPARE(recorder.chain.names(), (QStringList{"a", "b", "c", "empty", "d", "answer timer", "e"}));
}

void tst_StageChain::splicesAnotherChain()
{
    Recorder inner;
    StageChain outer;
    FunctionStage first([&inner](MessageState &) {
        inner.ran.append(QStringLiteral("first"));
        return StageOutcome::SendNow;
    });
    outer.append("first", &first);
    outer.append(inner.chain);
    QCOMPARE(outer.names(), (QStringList{"first", "a", "b", "c", "empty", "d", "answer timer", "e"}));
    MessageState state;
    outer.run(state);
    // The hand-over of the stages lent is the whole chain's.
    QCOMPARE(inner.ran, (QStringList{"first", "hand-over", "e"}));
}

// The owner may set the places anew from inside a stage (a message that ends the program):
// what the chain holds then is what runs, and a cleared chain runs nothing more.
void tst_StageChain::clearedByAStage()
{
    Recorder recorder;
    recorder.b.setFunction([&recorder](MessageState &) {
        recorder.ran.append(QStringLiteral("b"));
        recorder.chain.clear();
        return StageOutcome::Continue;
    });
    MessageState state;
    QCOMPARE(recorder.chain.run(state), StageOutcome::Continue);
    QCOMPARE(recorder.ran, (QStringList{"a", "b"}));
}

QTEST_GUILESS_MAIN(tst_StageChain)
#include "tst_stagechain.moc"
