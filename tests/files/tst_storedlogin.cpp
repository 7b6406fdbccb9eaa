/*
 * Tests StoredLogin, which turns a login number and password into scrambled text and back, and the
 * files and settings that hold them. Numbers become decimal text and are read back with a point or
 * a comma; decode refuses numbers beyond the 32-bit range. Passwords become one four-digit group
 * per Windows-1251 character, with one added at odd positions and two at even ones, and damaged
 * groups are skipped on reading. readFile and RememberedLogin::read parse the two login files, and
 * writeSettings, fromSettings and RememberedLogin::write are checked as round trips. Each file
 * test sets its own temporary program folder before touching any file.
 */
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "files/storedlogin.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <QTest>

#include <optional>

// Lets std::optional values travel through QTest data columns and QCOMPARE.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace StoredLogin;

class TestStoredLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scrambleNumber_data();
    void scrambleNumber();
    void unscrambleNumber_data();
    void unscrambleNumber();
    void numberRoundTrip_data();
    void numberRoundTrip();
    void scramblePassword_data();
    void scramblePassword();
    void unscramblePasswordKeepsWhatSurvives_data();
    void unscramblePasswordKeepsWhatSurvives();
    void decode_data();
    void decode();
    void files_data();
    void files();
    void writersRoundTrip();
    void everyCodePageCharacterRoundTrips();
};

void TestStoredLogin::scrambleNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("scrambled");
    // Scrambled numbers are kept as decimal text. These are fixed outputs to compare against, and
    // blanks around the typed number are trimmed first.
    QTest::newRow("nine digits") << "123456789" << std::optional<QString>("18930041.18");
    QTest::newRow("one") << "1" << std::optional<QString>("0.353333333333333");
    QTest::newRow("zero") << "0" << std::optional<QString>("0.2");
    QTest::newRow("blanks around") << " 123456789 " << std::optional<QString>("18930041.18");
    // Empty or non-digit input gives no value instead of a scrambled zero.
    QTest::newRow("empty") << "" << std::optional<QString>();
    QTest::newRow("letters") << "12a" << std::optional<QString>();
}

void TestStoredLogin::scrambleNumber()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, scrambled);
    QCOMPARE(StoredLogin::scrambleNumber(typed), scrambled);
}

void TestStoredLogin::unscrambleNumber_data()
{
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::newRow("point") << "18930041.18" << std::optional<qint64>(123456789);
    // A point and a comma are both accepted as the decimal separator.
    QTest::newRow("comma") << "18930041,18" << std::optional<qint64>(123456789);
    QTest::newRow("zero") << "0.2" << std::optional<qint64>(0);
    QTest::newRow("empty") << "" << std::optional<qint64>();
    QTest::newRow("letters") << "abc" << std::optional<qint64>();
    // Text that is not a single number, or whose value does not fit in 64 bits, gives no value.
    QTest::newRow("two separators") << "1.2.3" << std::optional<qint64>();
    QTest::newRow("beyond 64 bits") << "1E300" << std::optional<qint64>();
}

void TestStoredLogin::unscrambleNumber()
{
    QFETCH(QString, scrambled);
    QFETCH(std::optional<qint64>, number);
    QCOMPARE(StoredLogin::unscrambleNumber(scrambled), number);
}

void TestStoredLogin::numberRoundTrip_data()
{
    QTest::addColumn<qint64>("number");
    // The range goes up to 4294967295, which still unscrambles into qint64 though it is past 32
    // bits; decode refuses that value further down.
    for (const qint64 number : {qint64(1), qint64(10000), qint64(123456789), qint64(999999999),
                                qint64(2147483647), qint64(4294967295)})
        QTest::newRow(qPrintable(QString::number(number))) << number;
}

void TestStoredLogin::numberRoundTrip()
{
    QFETCH(qint64, number);
    // Uses the double overload of scrambleNumber, so the text overload's trimming plays no part.
    QCOMPARE(StoredLogin::unscrambleNumber(StoredLogin::scrambleNumber(double(number))),
             std::optional<qint64>(number));
}

void TestStoredLogin::scramblePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("scrambled");
    // Each character becomes its Windows-1251 code, plus 1 at odd positions and plus 2 at even
    // ones, in four digits: p 112 gives 0113, a 97 gives 0099, s 115 gives 0116, then 0117, and 1
    // 49 gives 0050.
    QTest::newRow("pass1") << "pass1"
                           << "01130099011601170050";
    QTest::newRow("empty") << ""
                           << "";
    // a 97+1 = 98, b 98+2 = 100, c 99+1 = 100: two characters can share a group and are told apart
    // only by their position.
    QTest::newRow("three characters") << "abc"
                                      << "009801000100";
    // Cyrillic by its Windows-1251 code: я is 255, 255 + 1 = 256; ж is 230, 230 + 2 = 232.
    QTest::newRow("cyrillic") << "яж"
                              << "02560232";
    // Control characters keep four digits, so the groups stay whole.
    QTest::newRow("control character") << QString(QChar(1)) << "0002";
    // The blank gives 32+1 = 33 and x gives 120+2 = 122.
    QTest::newRow("blank") << " x"
                           << "00330122";
}

void TestStoredLogin::scramblePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, scrambled);
    QCOMPARE(StoredLogin::scramblePassword(password), scrambled);
    // Each row is also decoded back, so encoding and decoding stay paired.
    QCOMPARE(unscramblePassword(scrambled), password);
}

void TestStoredLogin::unscramblePasswordKeepsWhatSurvives_data()
{
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("password");
    // One decoder for every reader: a damaged value gives every character that survives.
    QTest::newRow("seven digits") << "0113009"
                                  << "p";
    QTest::newRow("short last group") << "00980100010"
                                      << "ab";
    QTest::newRow("not digits") << "01a3"
                                << "";
    // Positions count groups, not surviving characters. The bad second group is skipped, but 0100
    // is still third, an odd place, so 100-1 = 99 gives c.
    QTest::newRow("bad group in the middle") << "00980x000100"
                                             << "ac";
    // A group that falls below zero once its 1 or 2 is taken off is dropped: 0000 minus 1, and
    // 0001 minus 2 at the even second place.
    QTest::newRow("below the code page") << "0000"
                                         << "";
    QTest::newRow("even group below the code page") << "01130001"
                                                    << "p";
    // 257-1 = 256 is past the last code, 255, so the group is dropped.
    QTest::newRow("above the code page") << "0257"
                                         << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestStoredLogin::unscramblePasswordKeepsWhatSurvives()
{
    QFETCH(QString, scrambled);
    QFETCH(QString, password);
    QCOMPARE(unscramblePassword(scrambled), password);
}

void TestStoredLogin::decode_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("uin");
    QTest::addColumn<QString>("plain");
    // The number must decode and fit in a signed 32-bit value. The password is decoded leniently
    // and may be empty.
    QTest::newRow("point") << "18930041.18"
                           << "01130099011601170050" << true << 123456789 << "pass1";
    QTest::newRow("comma") << "18930041,18"
                           << "" << true << 123456789 << "";
    QTest::newRow("largest 32-bit number")
        << StoredLogin::scrambleNumber(2147483647.0) << "0113" << true << 2147483647 << "p";
    // 4294967295 unscrambles, but it is past the int range, so decode refuses the whole login.
    QTest::newRow("beyond 32 bits") << StoredLogin::scrambleNumber(4294967295.0) << "0113" << false << 0
                                    << "";
    QTest::newRow("missing number") << ""
                                    << "0113" << false << 0 << "";
    QTest::newRow("text") << "abc"
                          << "0113" << false << 0 << "";
}

void TestStoredLogin::decode()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(bool, decodes);
    const std::optional<Credentials> login = StoredLogin::decode(number, password);
    QCOMPARE(login.has_value(), decodes);
    if (decodes) {
        // QTEST compares with the named column of the current row; it is reached only for rows
        // that decode.
        QTEST(int(login->uin), "uin");
        QTEST(login->password, "plain");
    }
}

void TestStoredLogin::files_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("remembered");
    QTest::addColumn<bool>("storedUsed");
    QTest::addColumn<int>("uin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("rememberedUsed");
    // The stored login file has three lines: an on flag, the scrambled number and the scrambled
    // password.
    QTest::newRow("stored on") << QByteArray("1\r\n18930041.18\r\n009801000100\r\n") << QByteArray() << true
                               << 123456789 << "abc" << false;
    // The flag is read trimmed, so " 1 " still counts as on.
    QTest::newRow("stored with blanks")
        << QByteArray(" 1 \r\n18930041.18\r\n0098\r\n") << QByteArray() << true << 123456789 << "a" << false;
    // With flag 0, readFile gives no value at all, whatever the other lines hold.
    QTest::newRow("stored off") << QByteArray("0\r\n18930041.18\r\n0098\r\n") << QByteArray() << false << 0
                                << "" << false;
    // An undecodable number leaves uin empty while the password still decodes. The -1 in the row
    // matches value_or(-1).
    QTest::newRow("stored number undecodable")
        << QByteArray("1\r\nx\r\n0098\r\n") << QByteArray() << true << -1 << "a" << false;
    // The remembered file holds the plain number and password. A blank password line makes read
    // give no value.
    QTest::newRow("remembered") << QByteArray() << QByteArray("111\r\npw\r\n") << false << 0 << "" << true;
    QTest::newRow("remembered without password")
        << QByteArray() << QByteArray("111\r\n\r\n") << false << 0 << "" << false;
}

void TestStoredLogin::files()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, remembered);
    QTemporaryDir home;
    // The QTemporaryDir here lives only for this function, so each row starts with an empty home.
    ProgramFolder::setHome(home.path());
    if (!stored.isEmpty())
        QVERIFY(TextFile::writeBytes(StoredLogin::FilePath, stored));
    if (!remembered.isEmpty())
        QVERIFY(TextFile::writeBytes(RememberedLogin::FilePath, remembered));

    const std::optional<FileLogin> login = readFile();
    QTEST(login.has_value(), "storedUsed");
    if (login) {
        QFETCH(int, uin);
        QCOMPARE(login->uin.value_or(-1), uin);
        QTEST(login->password, "password");
    }
    QTEST(RememberedLogin::read().has_value(), "rememberedUsed");
}

void TestStoredLogin::writersRoundTrip()
{
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    // writeSettings takes auto-enter, the typed number and the password. Reading the settings back
    // gives auto-enter on and the same credentials, Cyrillic password included.
    QVERIFY(writeSettings(true, "123456789", "пароль"));
    const Settings settings = Settings::read();
    QVERIFY(settings.autoEnter());
    const std::optional<Credentials> login = fromSettings(settings);
    QVERIFY(login);
    QCOMPARE(login->uin, 123456789);
    QCOMPARE(login->password, QStringLiteral("пароль"));
    // A box that holds no number stores an empty number: nothing logs in.
    QVERIFY(writeSettings(false, "abc", "x"));
    QVERIFY(!fromSettings(Settings::read()));
    QCOMPARE(Settings::read().autoICQNumber(), QString());

    QVERIFY(RememberedLogin::write("111", "pw"));
    QCOMPARE(TextFile::readBytes(RememberedLogin::FilePath), QByteArray("111\r\npw\r\n"));
    // The remembered file keeps the password as plain text, and the test requires that neither
    // group nor others have read or write bits on it.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(TextFile::filePath(RememberedLogin::FilePath)) & others,
             QFileDevice::Permissions());
}

void TestStoredLogin::everyCodePageCharacterRoundTrips()
{
    QByteArray bytes;
    // All 256 single-byte codes are decoded as Windows-1251, so every character the scrambler can
    // meet appears in the password.
    for (int code = 0; code < 256; ++code)
        bytes.append(char(code));
    const QString all = Cp1251::decode(bytes);
    // Each character once at an odd position and once at an even one.
    for (const QString &password : {all, QStringLiteral("x") + all}) {
        const QString scrambled = StoredLogin::scramblePassword(password);
        // Exactly four digits per character, control characters and the highest codes included.
        QCOMPARE(scrambled.size(), password.size() * 4);
        QCOMPARE(unscramblePassword(scrambled), password);
    }
}

QTEST_GUILESS_MAIN(TestStoredLogin)
#include "tst_storedlogin.moc"
