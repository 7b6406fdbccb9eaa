// The file and step logic behind the sub-bot switch, tutorial, support and news windows,
// without widgets.
#include "core/windowkeys.h"
#include "files/subbotswitch.h"
#include "settings/infotexts.h"
#include "settings/supportcontacts.h"
#include "settings/tutorial.h"
#include "storage/generalsettings.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QTest>

#include <memory>

namespace {
// Sentinel contents: a data row with this value leaves the switch file unwritten, and
// FileProbe::bytes results are compared against it wherever the file is expected to be absent.
const QByteArray Missing = "<missing>";
// Written with a leading backslash and backslash separators; the tests expect SubBotSwitch to
// resolve it to the same file that file() builds under the home with forward slashes.
const QString Switch = QStringLiteral("\\Подпрограммы\\Погода.txt");
} // namespace

class tst_InfoWindowLogic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_home.reset(); }

    void switchReadsAsTheEngine_data();
    void switchReadsAsTheEngine();
    void switchWritesAndDeletes();
    void tutorialSteps();
    void tutorialArrivals_data();
    void tutorialArrivals();
    void tutorialMarker();
    void contactValues_data();
    void contactValues();
    void supportDrafts();
    void lineBreaks_data();
    void lineBreaks();

private:
    // Joins the per-test home path and a relative path with a forward slash, so callers pass
    // relative paths with '/' separators and no leading slash.
    QString file(const QString &relative) const { return m_home->path() + QLatin1Char('/') + relative; }
    // Recreated in init before every test function and every data row, and released in cleanup, so
    // no file written by one row is seen by the next.
    std::unique_ptr<ProgramHome> m_home;
};

void tst_InfoWindowLogic::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_InfoWindowLogic::switchReadsAsTheEngine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("on");
    // Only a single value equal to one counts as on: blanks around it and a decimal form such as
    // "1.0" are accepted.
    QTest::newRow("one") << QByteArray("1\r\n") << true;
    QTest::newRow("printed one") << QByteArray(" 1 \r\n") << true;
    QTest::newRow("one point zero") << QByteArray("1.0") << true;
    QTest::newRow("zero") << QByteArray("0\r\n") << false;
    // Any other number, a second line ("1\r\n1\r\n"), an empty file or no file at all reads as
    // off.
    QTest::newRow("minus one") << QByteArray("-1\r\n") << false;
    QTest::newRow("one and more") << QByteArray("1\r\n1\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("missing") << Missing << false;
}

void tst_InfoWindowLogic::switchReadsAsTheEngine()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, on);
    // The missing row skips the write, so the switch is read while its file does not exist.
    if (content != Missing)
        QVERIFY(FileProbe::writeBytes(file(QStringLiteral("Подпрограммы/Погода.txt")), content));
    QCOMPARE(SubBotSwitch(Switch).isOn(), on);
}

void tst_InfoWindowLogic::switchWritesAndDeletes()
{
    const SubBotSwitch weather(Switch);
    const QString path = file(QStringLiteral("Подпрограммы/Погода.txt"));
    // Off while already off is no failure.
    QVERIFY(weather.setOn(false));
    QCOMPARE(FileProbe::bytes(path), Missing);
    // Switching on writes exactly "1\r\n", and a second setOn(true) leaves the same bytes rather
    // than appending; switching off deletes the file again.
    QVERIFY(weather.setOn(true));
    QCOMPARE(FileProbe::bytes(path), QByteArray("1\r\n"));
    QVERIFY(weather.setOn(true));
    QCOMPARE(FileProbe::bytes(path), QByteArray("1\r\n"));
    QVERIFY(weather.setOn(false));
    QCOMPARE(FileProbe::bytes(path), Missing);
}

void tst_InfoWindowLogic::tutorialSteps()
{
    Tutorial tutorial;
    // A new tutorial starts at step 0, and back() at step 0 stays at 0 instead of going negative.
    QCOMPARE(tutorial.step(), 0);
    QVERIFY(!tutorial.canGoBack());
    QCOMPARE(tutorial.back(), 0);
    // Each next() advances by one and returns the new step, so the loop ends on FinalStep with
    // finished() true.
    for (int step = 1; step <= Tutorial::FinalStep; ++step)
        QCOMPARE(tutorial.next(), step);
    QVERIFY(tutorial.finished());
    // next() at FinalStep stays there, while back() from it lands on LastTextStep and clears
    // finished(); restart() returns to step 0.
    QCOMPARE(tutorial.next(), Tutorial::FinalStep);
    QCOMPARE(tutorial.back(), Tutorial::LastTextStep);
    QVERIFY(!tutorial.finished());
    tutorial.restart();
    QCOMPARE(tutorial.step(), 0);
}

void tst_InfoWindowLogic::tutorialArrivals_data()
{
    using Kind = Tutorial::WindowAction::Kind;
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<Tutorial::WindowAction>>("actions");
    // Builds the expected actions with window keys from WindowKeys, converted as Latin-1.
    const auto show = [](const char *name) {
        return Tutorial::WindowAction{Kind::Show, QString::fromLatin1(name)};
    };
    const auto hide = [](const char *name) {
        return Tutorial::WindowAction{Kind::Hide, QString::fromLatin1(name)};
    };
    // An empty list means arriving at that step changes no windows; QList comparison is ordered,
    // so hides must come before the show in each listed step.
    QTest::newRow("0") << 0 << QList<Tutorial::WindowAction>();
    QTest::newRow("1") << 1 << QList{show(WindowKeys::Settings)};
    QTest::newRow("2") << 2 << QList<Tutorial::WindowAction>();
    QTest::newRow("3") << 3 << QList{hide(WindowKeys::Settings), show(WindowKeys::CommandManager)};
    QTest::newRow("4") << 4 << QList<Tutorial::WindowAction>();
    QTest::newRow("5") << 5 << QList<Tutorial::WindowAction>();
    // Arriving at step 6 closes the three command windows opened so far before the group manager
    // is shown.
    QTest::newRow("6") << 6
                       << QList{hide(WindowKeys::CommandManager), hide(WindowKeys::CommandWizard),
                                hide(WindowKeys::AnswerPages), show(WindowKeys::GroupManager)};
    QTest::newRow("7") << 7 << QList{hide(WindowKeys::GroupManager), show(WindowKeys::Login)};
    QTest::newRow("8") << 8 << QList<Tutorial::WindowAction>();
}

void tst_InfoWindowLogic::tutorialArrivals()
{
    QFETCH(int, step);
    QFETCH(QList<Tutorial::WindowAction>, actions);
    QCOMPARE(Tutorial::arrivalActions(step), actions);
}

void tst_InfoWindowLogic::tutorialMarker()
{
    // The marker file is first given "0\r\n" so the test shows writeMarker overwrites it instead
    // of skipping an existing file.
    QVERIFY(FileProbe::writeBytes(file(QStringLiteral("Обучение.txt")), "0\r\n"));
    QVERIFY(Tutorial::writeMarker());
    // The marker is written in the padded form " 1 \r\n", the same form the switch rows read as
    // on.
    QCOMPARE(FileProbe::bytes(file(QStringLiteral("Обучение.txt"))), QByteArray(" 1 \r\n"));
}

void tst_InfoWindowLogic::contactValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("value"); // empty: not available
    // A number is kept, trimmed of surrounding blanks ("  987 " gives "987"), while letters, a
    // sixteen-digit number or only blanks give no value.
    QTest::newRow("number") << SupportContacts::SupportUin << "123456"
                            << "123456";
    QTest::newRow("number with blanks") << SupportContacts::AuthorUin << "  987 "
                                        << "987";
    QTest::newRow("not a number") << SupportContacts::SupportUin << "12a"
                                  << "";
    QTest::newRow("too long a number") << SupportContacts::AuthorUin << "1234567890123456"
                                       << "";
    QTest::newRow("blank") << SupportContacts::Site << "   "
                           << "";
    QTest::newRow("site") << SupportContacts::Site << "https://example.org/"
                          << "https://example.org/";
    QTest::newRow("mail") << SupportContacts::SupportMail << "a@b.c"
                          << "a@b.c";
}

void tst_InfoWindowLogic::contactValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, value);
    // Stores a single key and value each row; value() must then return the trimmed text, or
    // nothing when rejected.
    QVERIFY(Addresses::setValues({{key, stored}}));
    const std::optional<QString> found = SupportContacts::value(key);
    QCOMPARE(found.value_or(QString()), value);
    // shown() gives the value when there is one and NotConfigured otherwise; a key that was never
    // stored gives no value at all.
    QCOMPARE(SupportContacts::shown(key), value.isEmpty() ? SupportContacts::NotConfigured : value);
    QVERIFY(!SupportContacts::value(QStringLiteral("Missing")));
}

void tst_InfoWindowLogic::supportDrafts()
{
    const QList<SupportTopic> &topics = SupportTopics::all();
    // There are exactly four topics; the first one's draft uses the given recipient, a fixed
    // subject and a body with two CRLF breaks.
    QCOMPARE(topics.size(), 4);
    const MessageDraft draft = SupportTopics::draft(topics.at(0), QStringLiteral("55"));
    QCOMPARE(draft.recipient, QStringLiteral("55"));
    QCOMPARE(draft.subject, QStringLiteral("Найдена ошибка"));
    QCOMPARE(draft.message.value_or(QString()).count(QStringLiteral("\r\n")), 2);
    const MessageDraft contact = SupportTopics::contactDraft(QStringLiteral("77"));
    // A contact draft has a recipient and subject but no message body.
    QCOMPARE(contact, (MessageDraft{QStringLiteral("77"), QStringLiteral("Обращение в тех. поддержку"),
                                    std::nullopt}));
}

void tst_InfoWindowLogic::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Each CRLF pair becomes a single LF; text with LF only or no breaks is unchanged.
    QTest::newRow("CR LF") << "a\r\nb\r\n"
                           << "a\nb\n";
    QTest::newRow("LF") << "a\nb"
                        << "a\nb";
    QTest::newRow("none") << "ab"
                          << "ab";
    // Only the CR directly before an LF is removed, so "\r\r\n" keeps its first CR and shows as
    // "\r\n".
    QTest::newRow("CR CR LF") << "a\r\r\nb"
                              << "a\r\nb";
}

void tst_InfoWindowLogic::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(InfoTexts::lineBreaks(text), shown);
}

// Runs the tests without a GUI application, as none of the checked logic uses widgets.
QTEST_GUILESS_MAIN(tst_InfoWindowLogic)
#include "tst_infowindowlogic.moc"
