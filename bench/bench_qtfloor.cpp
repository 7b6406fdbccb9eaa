// The floor for bench_endtoend again, as the least a Qt program does for a message the bot
// answers: a QApplication (widgets, as the bot is; --core for a QCoreApplication) with its
// one event loop, one OscarPeer per number (a QTcpSocket each: login, cookie, session,
// sign-on, client ready), a single-shot QTimer per message for the answer delay, one QFile
// kept open for the log (one write and flush a message) and a timer that syncs the log to
// the device once a second when something was written. bench_endtoend runs it beside
// bench_floorpeer, on the same numbers in turn: the gap between the two floors is what the
// event loop and the libraries cost, the gap above this one is the bot's own.
//
//   bench_qtfloor --port n --log FILE [--core] [--host 127.0.0.1] [--password pass]
//                 [--delay-ms 1] [--answer-hex HEX] UIN...
//
// The arguments are bench_floorpeer's; without --answer-hex it answers "ok". SIGTERM ends it.
#include "core/cp1251.h"
#include "tools/peer/oscarpeer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv)
{
    bool core = false;
    for (int i = 1; i < argc; ++i)
        core = core || std::strcmp(argv[i], "--core") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);

    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QByteArray password;
    int delayMs = 1;
    QString logPath;
    QString answer = QStringLiteral("ok");
    QStringList uins;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--host") && hasValue)
            host = arguments.at(++i);
        else if (arg == QLatin1String("--port") && hasValue)
            port = quint16(arguments.at(++i).toUInt());
        else if (arg == QLatin1String("--password") && hasValue)
            password = arguments.at(++i).toLatin1();
        else if (arg == QLatin1String("--delay-ms") && hasValue)
            delayMs = arguments.at(++i).toInt();
        else if (arg == QLatin1String("--log") && hasValue)
            logPath = arguments.at(++i);
        else if (arg == QLatin1String("--answer-hex") && hasValue)
            answer = Cp1251::decode(QByteArray::fromHex(arguments.at(++i).toLatin1()));
        else if (!arg.startsWith(QLatin1Char('-')))
            uins.append(arg);
    }
    if (port == 0 || logPath.isEmpty() || uins.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --port n --log FILE [--core] [--password p] [--delay-ms n] "
                     "[--answer-hex HEX] UIN...\n",
                     argv[0]);
        return 2;
    }
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(logPath));
        return 2;
    }
    bool dirty = false;
    QTimer sync;
    sync.setInterval(1000);
    QObject::connect(&sync, &QTimer::timeout, [&] {
        if (dirty)
            ::fdatasync(log.handle());
        dirty = false;
        sync.stop();
    });

    std::vector<std::unique_ptr<OscarPeer>> peers;
    for (const QString &uin : uins) {
        auto peer = std::make_unique<OscarPeer>();
        OscarPeer *p = peer.get();
        QObject::connect(p, &OscarPeer::messageReceived, [&, p](const QString &from, const QString &text) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + ' ' +
                                    from.toLatin1() + ' ' + Cp1251::encode(text) + '\n';
            log.write(line);
            log.flush();
            dirty = true;
            if (!sync.isActive())
                sync.start();
            QTimer::singleShot(delayMs, p, [p, from, &answer] { p->sendText(from, answer); });
        });
        p->logIn(host, port, uin, password);
        peers.push_back(std::move(peer));
    }
    return app->exec();
}
