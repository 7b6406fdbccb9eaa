// The bot on the local OSCAR server lifts expired blacklist bans, one at each banned
// sender's message, while the operator appends bans to the same file with a shell's >>:
// every line he appended stays.
#include "support/banappender.h"
#include "support/enginefixture.h"
#include "support/onlinebot.h"

#include "core/datetexts.h"
#include "files/userblacklist.h"
#include "storage/textfile.h"
#include "tools/server/oscarserver.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {
const QString Bot = OnlineBot::DefaultUin;
const QString Common = QStringLiteral("\\Команды\\Общая.txt");
} // namespace

class tst_BanLiftOnline : public QObject
{
    Q_OBJECT
private slots:
    void operatorAppendsWhileExpiredBansAreLifted();
};

void tst_BanLiftOnline::operatorAppendsWhileExpiredBansAreLifted()
{
    OnlineBotFixture online(OnlineBotFixture::StandingClock);
    QVERIFY(online.home.isValid());
    QVERIFY2(online.bot->isListening(), qPrintable(online.bot->errorString()));
    BotEngine engine(*online.bot);
    engine.wire(*online.bot);
    QVERIFY(online.bot->logIn());

    constexpr int Expired = 400;
    constexpr int Appended = 300;
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    const QString yesterday = DateTexts::dateText(online.clock.now().date().addDays(-1));
    QStringList bans;
    for (int n = 0; n < Expired; ++n)
        bans.append(QString::number(100000 + n) + ":^:" + yesterday + ":^:old");
    mustWrite(TextFile::writeLines(UserBlacklist::FilePath, bans));
    const QString path = TextFile::filePath(UserBlacklist::FilePath);

    // The operator: a ban every 20 to 40 ms, each with its own >>.
    QProcess writer;
    QVERIFY(startBanAppender(writer, path, Appended));
    // Each expired sender writes once, one every 15 ms, over the writer's whole run.
    int written = 0;
    QTimer senders;
    senders.setInterval(15);
    connect(&senders, &QTimer::timeout, this, [&] {
        if (written < Expired &&
            online.bot->server().injectText(QString::number(100000 + written), Bot, QStringLiteral("привет")))
            ++written;
    });
    senders.start();
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(written == Expired && writer.state() == QProcess::NotRunning, 120000);
    QCOMPARE(writer.exitCode(), 0);
    // Every expired ban lifted at its sender's message; every appended ban there.
    QTRY_COMPARE_WITH_TIMEOUT(onDisk().count(":^:old"), qsizetype(0), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(onDisk().count("operator\r\n"), qsizetype(Appended), 10000);
    const QByteArray bytes = onDisk();
    for (int n = 1; n <= Appended; ++n)
        QVERIFY2(bytes.contains(QByteArray::number(700000 + n) + ":^:"), QByteArray::number(700000 + n));
}

QTEST_GUILESS_MAIN(tst_BanLiftOnline)
#include "tst_banliftonline.moc"
