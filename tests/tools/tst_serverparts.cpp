/*
 * Checks the server tool's building blocks one by one, with no sockets: AccountStore parsing and
 * loading of account files, CookieJar issuing and redeeming cookies, and the byte layouts that
 * SignOnReplies produces. Each data-driven slot pairs a _data function, which adds one row per
 * case, with a test function that fetches the columns by name. The column names and types must
 * therefore match between the two.
 */
#include "core/cp1251.h"
#include "session/databytes.h"
#include "session/packetreader.h"
#include "tools/server/accountstore.h"
#include "tools/server/cookiejar.h"
#include "tools/server/signonreplies.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestServerParts : public QObject
{
    Q_OBJECT
private slots:
    void parsesAccountFiles_data();
    void parsesAccountFiles();
    void loadsAccountFile();
    void cookiesAreGoodOnce();
    void rateInformationIsConsistent();
    void answersMetaRequests_data();
    void answersMetaRequests();
};

void TestServerParts::parsesAccountFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("uins");
    QTest::addColumn<QByteArray>("passwordOfFirst");

    QTest::newRow("two accounts") << QByteArray("111111 secret\n222222 other\n") << true
                                  << QStringList{"111111", "222222"} << QByteArray("secret");
    QTest::newRow("CR LF, tabs, comments, blank lines")
        << QByteArray("# test accounts\r\n\r\n  111111\tsecret  \r\n") << true << QStringList{"111111"}
        << QByteArray("secret");
    QTest::newRow("password with blanks inside")
        << QByteArray("111111 two words") << true << QStringList{"111111"} << QByteArray("two words");
    // Passwords written as UTF-8 are stored as CP1251 bytes, while bytes that are not UTF-8 are
    // kept unchanged, as the next row expects.
    QTest::newRow("UTF-8 password kept in 1251")
        << QByteArray("111111 пароль") << true << QStringList{"111111"}
        << Cp1251::encode(QStringLiteral("пароль"));
    QTest::newRow("1251 bytes kept as they are")
        << QByteArray("111111 \xEF\xE0\xF0") << true << QStringList{"111111"} << QByteArray("\xEF\xE0\xF0");
    // A failed parse keeps no accounts at all, even those from good lines before the bad one,
    // which is why these rows expect an empty uin list.
    QTest::newRow("number without password")
        << QByteArray("111111 secret\n222222\n") << false << QStringList() << QByteArray();
    QTest::newRow("number with letters")
        << QByteArray("11a111 secret\n") << false << QStringList() << QByteArray();
}

void TestServerParts::parsesAccountFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, uins);
    QFETCH(QByteArray, passwordOfFirst);

    AccountStore store;
    QString error;
    QCOMPARE(store.parse(text, &error), ok);
    QCOMPARE(store.uins(), uins);
    if (!ok) {
        // The error text names the line by starting with "line ", and failing rows check only that
        // prefix.
        QVERIFY(error.startsWith(QLatin1String("line ")));
        return;
    }
    QVERIFY(store.passwordMatches(uins.first(), passwordOfFirst));
    // The same password with one more byte must not match, so extra trailing bytes are not
    // ignored.
    QVERIFY(!store.passwordMatches(uins.first(), passwordOfFirst + 'x'));
}

void TestServerParts::loadsAccountFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("accounts.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("111111 secret\n");
    file.close();

    AccountStore store;
    QString error;
    QVERIFY(store.load(path, &error));
    QVERIFY(store.passwordMatches(QStringLiteral("111111"), "secret"));
    // Loading a missing file fails, and its error names the file.
    QVERIFY(!store.load(dir.filePath(QStringLiteral("missing.txt")), &error));
    QVERIFY(error.contains(QLatin1String("missing.txt")));
}

void TestServerParts::cookiesAreGoodOnce()
{
    CookieJar jar;
    // A fixed seed makes the two cookies the same on every run.
    QRandomGenerator random(1);
    const QByteArray first = jar.issue(QStringLiteral("111111"), 256, random);
    const QByteArray second = jar.issue(QStringLiteral("111111"), 256, random);
    QCOMPARE(first.size(), 256);
    QVERIFY(first != second);
    // Cookies are redeemed out of issue order here; each one gives back its uin once and then
    // nothing.
    QCOMPARE(jar.redeem(second), std::optional<QString>(QStringLiteral("111111")));
    QCOMPARE(jar.redeem(second), std::nullopt);
    // A cut cookie is not accepted and does not use up the full one, which still redeems on the
    // next line.
    QCOMPARE(jar.redeem(first.left(255)), std::nullopt);
    QCOMPARE(jar.redeem(first), std::optional<QString>(QStringLiteral("111111")));
    // With both cookies redeemed, none is left outstanding.
    QCOMPARE(jar.outstanding(), 0);
}

void TestServerParts::rateInformationIsConsistent()
{
    const QByteArray body = SignOnReplies::rateInformation();
    // As long as a strict real server's reply: 869 bytes with its headers.
    QVERIFY2(body.size() + 16 >= 850, QByteArray::number(body.size()).constData());

    PacketReader r(body);
    // The body starts with a 16-bit class count, then one fixed-size record per class: its id
    // followed by 33 bytes that are skipped here (seven 32-bit parameters, a 32-bit last time and
    // a one-byte state).
    const quint16 classCount = r.u16();
    QCOMPARE(classCount, quint16(5));
    QSet<quint16> classIds;
    for (int i = 0; i < classCount; ++i) {
        classIds.insert(r.u16());
        r.skip(7 * 4 + 4 + 1); // parameters, last time, state
    }
    QSet<quint32> pairs;
    // A second section follows with one group per class: a known class id, a nonzero count and
    // that many 32-bit pairs. No pair may appear twice, whether in one group or across groups.
    for (int i = 0; i < classCount; ++i) {
        QVERIFY(classIds.contains(r.u16()));
        const quint16 count = r.u16();
        QVERIFY(count > 0);
        for (int k = 0; k < count; ++k) {
            const quint32 pair = r.u32();
            QVERIFY2(!pairs.contains(pair), QByteArray::number(pair, 16).constData());
            pairs.insert(pair);
        }
    }
    // The reader must neither run short nor leave trailing bytes, so the counts agree exactly with
    // the body's length.
    QVERIFY(!r.failed());
    QVERIFY(r.atEnd());
    // What the bot sends is rated.
    for (quint32 pair : {0x00040006u, 0x00010002u, 0x0001001Eu, 0x00150002u})
        QVERIFY(pairs.contains(pair));
}

void TestServerParts::answersMetaRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");

    // The bot's requests for number 123456789 (15 CD 5B 07 little-endian).
    QTest::newRow("offline messages: end of offline messages")
        << DataForm::hexToBytes("0001 000A 0800 15CD5B07 3C00 0200")
        << DataForm::hexToBytes("0001 000B 0900 15CD5B07 4200 0200 00");
    QTest::newRow("information request: directory answer with its sequence")
        << DataForm::hexToBytes("0001 0025 2300 15CD5B07 D007 0100 9808 1600") + "<key>DataFilesIP</key>" +
               '\0'
        << DataForm::hexToBytes("0001 0010 0E00 15CD5B07 DA07 0100 A208 0A 0100 00");
    // A request that ends inside its fields gets no reply.
    QTest::newRow("cut request") << DataForm::hexToBytes("0001 0004 0800 15CD") << QByteArray();
    QTest::newRow("unknown request type")
        << DataForm::hexToBytes("0001 000A 0800 15CD5B07 9999 0200") << QByteArray();
}

void TestServerParts::answersMetaRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    // metaReply gives no value for requests it cannot answer, and value_or turns that into an
    // empty array, so the last two rows only check that nothing comes back. Comparing spaced hex
    // makes a failure show readable bytes.
    const std::optional<QByteArray> reply = SignOnReplies::metaReply(request);
    QCOMPARE(reply.value_or(QByteArray()).toHex(' '), answer.toHex(' '));
}

QTEST_GUILESS_MAIN(TestServerParts)
#include "tst_serverparts.moc"
