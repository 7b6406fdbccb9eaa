// korvane-oscar-server: the local OSCAR login and session server as a program.
#include "core/cp1251.h"
#include "tools/server/oscarserver.h"
#include "tools/wire/terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Each line is written as UTF-8 and flushed at once, so a process reading the pipe sees each event
// as soon as it happens.
void say(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Only a whole number from 0 to 65535 is accepted. Text such as "70000", "-1" or "abc" returns
// false and leaves the port untouched.
bool readPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 0xFFFF)
        return false;
    *port = quint16(value);
    return true;
}

std::optional<RateLimit> readRateLimit(const QString &text)
{
    // The six fields are split at commas, and the blanks around each one are trimmed before it is
    // read as an unsigned number.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 6)
        return std::nullopt;
    quint32 values[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = fields.at(i).trimmed().toUInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const RateLimit limit{values[0], values[1], values[2], values[3], values[4], values[5]};
    // The values fill RateLimit in field order. With the help's order,
    // "80,2500,2000,1500,800,6000" passes: the window is above 0 and 6000 >= 2500 >= 2000 >= 1500
    // >= 800. An alert level above the clear level, or a window of 0, is refused.
    if (limit.window == 0 || limit.maxLevel < limit.clearLevel || limit.clearLevel < limit.alertLevel ||
        limit.alertLevel < limit.limitLevel || limit.limitLevel < limit.disconnectLevel)
        return std::nullopt;
    return limit;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-oscar-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local OSCAR login and session server: logs accounts in and carries ICQ messages between "
        "them. Prints the ports it listens on, then one line per event, until SIGINT or SIGTERM."));
    parser.addHelpOption();
    const QCommandLineOption loginPortOption(QStringLiteral("login-port"),
                                             QStringLiteral("Login port (0 picks a free one)."),
                                             QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption sessionPortOption(QStringLiteral("session-port"),
                                               QStringLiteral("Session port (0 picks a free one)."),
                                               QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"), QStringLiteral("File of accounts, one \"uin password\" per line."),
        QStringLiteral("file"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("IPv4 address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Misbehave, for checks of a client's time-outs: no-login-reply, silent-session, "
                       "close-after-cookie or keep-refused-open, optionally followed by \":uin\" for one "
                       "number only. May be given more than once."),
        QStringLiteral("fault"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate-limit"),
        QStringLiteral("Announce one rate class for every SNAC and enforce it: warn a client below the alert "
                       "level, refuse its SNACs below the limit, close it below the disconnect level. Six "
                       "numbers: window,clear,alert,limit,disconnect,max (levels in milliseconds)."),
        QStringLiteral("levels"));
    const QCommandLineOption rateClassOption(
        QStringLiteral("rate-class"),
        QStringLiteral("\"real\": announce and enforce the class ICQ servers hold ordinary messages to "
                       "(80,2500,2000,1500,800,6000: a burst of about 85 messages, then about one every "
                       "2 s per number), as --rate-limit does. \"lenient\" (the default): classes that "
                       "hold nobody back."),
        QStringLiteral("class"));
    const QCommandLineOption rateStartOption(
        QStringLiteral("rate-start-level"),
        QStringLiteral("With --rate-limit or --rate-class real: the level every session starts at and its "
                       "rate reply announces, instead of the maximum."),
        QStringLiteral("level"));
    parser.addOptions({loginPortOption, sessionPortOption, accountsOption, hostOption, faultOption,
                       rateOption, rateClassOption, rateStartOption});
    parser.process(app);

    quint16 loginPort = 0;
    quint16 sessionPort = 0;
    // An address that cannot be parsed gives a null QHostAddress, which the IPv4 check below
    // catches along with IPv6 addresses.
    const QHostAddress host(parser.value(hostOption));
    if (!readPort(parser.value(loginPortOption), &loginPort) ||
        !readPort(parser.value(sessionPortOption), &sessionPort)) {
        say(stderr, QStringLiteral("korvane-oscar-server: ports are numbers from 0 to 65535"));
        return 1;
    }
    if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol) {
        say(stderr, QStringLiteral("korvane-oscar-server: --host needs an IPv4 address"));
        return 1;
    }
    std::optional<RateLimit> rateLimit;
    if (parser.isSet(rateOption)) {
        rateLimit = readRateLimit(parser.value(rateOption));
        if (!rateLimit) {
            say(stderr, QStringLiteral("korvane-oscar-server: --rate-limit needs six numbers, "
                                       "window,clear,alert,limit,disconnect,max, with a window above 0 and "
                                       "max >= clear >= alert >= limit >= disconnect"));
            return 1;
        }
    }
    if (parser.isSet(rateClassOption)) {
        const QString name = parser.value(rateClassOption);
        // --rate-class cannot be combined with --rate-limit. "lenient" leaves rateLimit empty,
        // while "real" takes a default-constructed RateLimit.
        if (parser.isSet(rateOption) || (name != QLatin1String("real") && name != QLatin1String("lenient"))) {
            say(stderr, QStringLiteral("korvane-oscar-server: --rate-class is \"real\" or \"lenient\", and "
                                       "not given with --rate-limit"));
            return 1;
        }
        if (name == QLatin1String("real"))
            rateLimit = RateLimit{};
    }
    // The start level is checked after the class is settled, because it changes that class. It
    // must be from 1 to the class's maxLevel, and with no enforced class it is refused.
    if (parser.isSet(rateStartOption)) {
        bool ok = false;
        const uint level = parser.value(rateStartOption).toUInt(&ok);
        if (!ok || level == 0 || !rateLimit || level > rateLimit->maxLevel) {
            say(stderr,
                QStringLiteral("korvane-oscar-server: --rate-start-level needs an enforced class and a "
                               "level from 1 to its maximum"));
            return 1;
        }
        rateLimit->startLevel = level;
    }
    if (!parser.isSet(accountsOption)) {
        say(stderr, QStringLiteral("korvane-oscar-server: --accounts is required (see --help)"));
        return 1;
    }

    OscarServer server;
    server.setRecordFrames(false);
    for (const QString &fault : parser.values(faultOption)) {
        // Each --fault is "name" or "name:uin". section(':', 1) keeps everything after the first
        // colon, so "silent-session:100200" gives uin "100200", and a bare name gives an empty
        // uin.
        const QString name = fault.section(QLatin1Char(':'), 0, 0);
        const QString uin = fault.section(QLatin1Char(':'), 1);
        // The name table is built once, at the first fault given.
        static const QHash<QString, OscarServer::Fault> faults = {
            {QStringLiteral("no-login-reply"), OscarServer::Fault::NoLoginReply},
            {QStringLiteral("silent-session"), OscarServer::Fault::SilentSession},
            {QStringLiteral("close-after-cookie"), OscarServer::Fault::CloseAfterCookie},
            {QStringLiteral("keep-refused-open"), OscarServer::Fault::KeepRefusedLoginOpen},
        };
        if (!faults.contains(name)) {
            say(stderr, QStringLiteral("korvane-oscar-server: unknown fault %1 (see --help)").arg(name));
            return 1;
        }
        // The first unknown name stops the program before anything is listening.
        server.setFault(faults.value(name), uin);
    }
    // The rate limit is set even when empty, which leaves the lenient classes in place.
    server.setRateLimit(rateLimit);
    QString error;
    if (!server.loadAccounts(parser.value(accountsOption), &error)) {
        say(stderr, QStringLiteral("korvane-oscar-server: %1").arg(error));
        return 1;
    }
    // A port of 0 lets the system pick one, so the lines below print the ports actually in use,
    // not the ones asked for.
    if (!server.listen(host, loginPort, sessionPort)) {
        say(stderr, QStringLiteral("korvane-oscar-server: cannot listen: %1").arg(server.errorString()));
        return 1;
    }
    // The two port lines come before any event line, because the event handlers are connected only
    // after they are printed.
    say(stdout, QStringLiteral("login-port %1").arg(server.loginPort()));
    say(stdout, QStringLiteral("session-port %1").arg(server.sessionPort()));

    QObject::connect(&server, &OscarServer::loggedIn, &app,
                     [](const QString &uin) { say(stdout, QStringLiteral("logged in %1").arg(uin)); });
    QObject::connect(&server, &OscarServer::loginRefused, &app, [](const QString &uin, quint16 code) {
        say(stdout,
            QStringLiteral("refused %1 (error code 0x%2)").arg(uin).arg(code, 4, 16, QLatin1Char('0')));
    });
    QObject::connect(&server, &OscarServer::signedOn, &app,
                     [](const QString &uin) { say(stdout, QStringLiteral("online %1").arg(uin)); });
    QObject::connect(&server, &OscarServer::sessionClosed, &app,
                     [](const QString &uin) { say(stdout, QStringLiteral("offline %1").arg(uin)); });
    QObject::connect(&server, &OscarServer::statusChanged, &app, [](const QString &uin, quint32 status) {
        say(stdout, QStringLiteral("status %1 0x%2").arg(uin).arg(status, 8, 16, QLatin1Char('0')));
    });
    QObject::connect(&server, &OscarServer::messageRouted, &app,
                     [](const QString &from, const QString &to, const QByteArray &text) {
                         // The message text is decoded from Windows-1251 for printing, whatever
                         // charset it was sent with.
                         say(stdout,
                             QStringLiteral("message %1 -> %2: %3").arg(from, to, Cp1251::decode(text)));
                     });

    TerminationSignals termination;
    // quit ends exec, whose result becomes the exit code; the server is destroyed as main returns.
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
    return app.exec();
}
