// The demo's program folder, prepared by the demo script, answers its greeting however
// the user writes it.
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "engine/answerengine.h"
#include "engine/answersender.h"
#include "pipeline/messagestate.h"
#include "support/demohome.h"
#include "support/programhome.h"

#include <QTest>

class tst_DemoBase : public QObject
{
    Q_OBJECT

private slots:
    void greetingInAnyCase_data();
    void greetingInAnyCase();
};

// Three spellings of one greeting that differ only in letter case.
void tst_DemoBase::greetingInAnyCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lower") << QStringLiteral("привет");
    QTest::newRow("capital") << QStringLiteral("Привет");
    QTest::newRow("upper") << QStringLiteral("ПРИВЕТ");
}

// Prepares a temporary program home with the demo script, failing with the script's output if it
// does not succeed. It then feeds one message on slot 2 to the engine and ticks the answer timer
// once by hand. Exactly one answer must come, beginning with the demo's greeting text.
void tst_DemoBase::greetingInAnyCase()
{
    QFETCH(QString, text);
    ProgramHome home;
    QVERIFY(home.isValid());
    QByteArray output;
    // KORVANE_SOURCE_DIR is a build-time macro naming the source tree handed to prepareDemoHome.
    QVERIFY2(prepareDemoHome(QStringLiteral(KORVANE_SOURCE_DIR), home.path(), output), output.constData());

    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    QStringList answers;
    AnswerEngine engine(timer1, [&answers](int, const QString &txt, const QString &) {
        answers.append(txt);
        return true;
    });
    MessageState message;
    message.senderUin = QStringLiteral("200001");
    message.messageText = text;
    message.slot = 2;
    engine.processMessage(message);
    timer1.tick();
    QCOMPARE(answers.size(), 1);
    QVERIFY2(answers.first().startsWith(QStringLiteral("Привет! Я демо-бот")), qPrintable(answers.first()));
}

QTEST_GUILESS_MAIN(tst_DemoBase)
#include "tst_demobase.moc"
