// The general settings read at start: the lines in order and the stored login.
#include "app/settingsload.h"
#include "files/storedlogin.h"

#include <QTest>

using namespace SettingsLoad;

// Exercises SettingsLoad::read, which runs the start-up hooks as each line is read and returns the
// keys it kept, and StoredLogin::decode, which turns the stored number and password back into a
// login.
class tst_SettingsLoad : public QObject
{
    Q_OBJECT

private slots:
    void effectsRunAsTheLinesAreRead_data();
    void effectsRunAsTheLinesAreRead();
    void lastLineOfAKeyDecides();
    void emptyTextAppliesNothing();
    void storedLoginDecodes_data();
    void storedLoginDecodes();
};

// Each row pairs settings text with the hooks it must run, in run order: PlaySounds=0 runs the
// sound and AutoUpdate=1 the update check, a value is matched after its spaces are trimmed, a
// repeated line runs its hook again, and a key with a leading space matches no key.
void tst_SettingsLoad::effectsRunAsTheLinesAreRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("effects");

    QTest::newRow("sound on, then update") << "PlaySounds=0\r\nAutoUpdate=1\r\n"
                                           << QStringList{"sound", "update"};
    QTest::newRow("update first") << "AutoUpdate= 1 \r\nPlaySounds=0\r\n" << QStringList{"update", "sound"};
    QTest::newRow("sounds off") << "PlaySounds=1\r\nAutoUpdate=0\r\n" << QStringList{};
    QTest::newRow("no PlaySounds") << "Server=x\r\n" << QStringList{};
    QTest::newRow("each line runs") << "AutoUpdate=1\r\nAutoUpdate=1\r\n" << QStringList{"update", "update"};
    QTest::newRow("blank key is another key") << " PlaySounds=0\r\n" << QStringList{};
}

void tst_SettingsLoad::effectsRunAsTheLinesAreRead()
{
    QFETCH(QString, text);
    QFETCH(QStringList, effects);
    QStringList ran;
    Effects hooks;
    hooks.playStartupSound = [&ran] { ran << QStringLiteral("sound"); };
    hooks.checkForUpdate = [&ran] { ran << QStringLiteral("update"); };
    // read returns a value for any nonempty text, even text that names no known key, as the
    // Server=x row shows.
    QVERIFY(read(text, hooks));
    QCOMPARE(ran, effects);
}

void tst_SettingsLoad::lastLineOfAKeyDecides()
{
    // Traced: the empty SaveStatus value overrides the earlier 1 and reads as false; the blank
    // line and the bare AutoEnter line are skipped; SaveRejim keeps its text; AutoEnter=1 is set
    // before AutoEnter=x fails; the value is everything after the first '=', so a=b survives;
    // AutoPassword never appears and stays empty.
    const std::optional<Loaded> loaded =
        read(QStringLiteral("SaveStatus=1\r\n\r\nAutoEnter\r\nSaveRejim=3\r\nSaveStatus=\r\nAutoEnter=1\r\n"
                            "AutoEnter=x\r\nAutoICQNumber=a=b\r\nReConnect=1\r\nIntervalConnect=10"));
    QVERIFY(loaded);
    QCOMPARE(loaded->saveStatus, std::optional<bool>(false));
    QCOMPARE(loaded->saveRejim, std::optional<QString>(QStringLiteral("3")));
    // A value that is not a byte leaves the earlier one.
    QCOMPARE(loaded->autoEnter, std::optional<quint8>(1));
    QCOMPARE(loaded->autoICQNumber, std::optional<QString>(QStringLiteral("a=b")));
    QVERIFY(!loaded->autoPassword);
}

void tst_SettingsLoad::emptyTextAppliesNothing()
{
    bool ran = false;
    // Both hooks only set the flag, so the test sees that empty text yields no result and runs
    // neither hook.
    QVERIFY(!read(QString(), {[&ran] { ran = true; }, [&ran] { ran = true; }}));
    QVERIFY(!ran);
}

// Each row gives a stored pair and the uin and text it must decode to. A comma in the number works
// like the point, an empty password gives empty text, and a number that is empty or made of
// letters gives no result.
void tst_SettingsLoad::storedLoginDecodes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("uin");
    QTest::addColumn<QString>("plain");

    QTest::newRow("point") << "18930041.18"
                           << "01130099011601170050" << true << 123456789 << "pass1";
    QTest::newRow("comma") << "18930041,18"
                           << "" << true << 123456789 << "";
    QTest::newRow("seven digits") << "18930041.18"
                                  << "0113009" << true << 123456789 << "p";
    QTest::newRow("cyrillic") << "18930041.18"
                              << "0256" << true << 123456789 << "я";
    QTest::newRow("missing number") << ""
                                    << "0113" << false << 0 << "";
    QTest::newRow("text") << "abc"
                          << "0113" << false << 0 << "";
}

void tst_SettingsLoad::storedLoginDecodes()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(bool, decodes);
    const std::optional<StoredLogin::Credentials> login = StoredLogin::decode(number, password);
    QCOMPARE(login.has_value(), decodes);
    if (decodes) {
        // QTEST reads the expected value from the named column of the row, so uin and plain are
        // checked only when decoding succeeds.
        QTEST(int(login->uin), "uin");
        QTEST(login->password, "plain");
    }
}

// A core application is enough here because none of these tests creates a widget.
QTEST_GUILESS_MAIN(tst_SettingsLoad)
#include "tst_settingsload.moc"
