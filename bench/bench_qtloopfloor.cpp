// The floor for bench_endtoend on Qt's event loop: bench_floorpeer's own protocol code (the
// same log-in, one log line a message, the answer after the bot's delay, a sync a second),
// woken by a QCoreApplication's event loop instead of ppoll. A QSocketNotifier per plain
// non-blocking socket, one QTimer re-armed for the first answer due and a coarse one for the
// log's sync: the least a Qt program does for a message. Beside bench_floorpeer it shows
// what the event loop costs; beside bench_qtfloor, what QTcpSocket and a write and flush
// per message add to that.
//
//   bench_qtloopfloor --port n --log FILE [--host 127.0.0.1] [--password pass] [--delay-ms 1]
//                     [--answer-hex HEX] UIN...
//
// Without --answer-hex it sends every text back. SIGTERM or SIGINT end it after a last sync.
#include "floorprotocol.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using floorpeer::Floor;

// Milliseconds from now to a due time, rounded up: a timer never fires before it.
int msUntil(int64_t dueNs, int64_t nowNs)
{
    const int64_t left = dueNs - nowNs;
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

// Wakes the floor from the event loop: each socket notifier's or timer's wake-up is a turn.
class LoopDriver
{
public:
    explicit LoopDriver(Floor &floor)
        : m_floor(floor)
        , m_watches(floor.accounts().size())
    {
        m_answers.setSingleShot(true);
        m_answers.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_answers, &QTimer::timeout, [this] { endTurn(); });
        m_sync.setSingleShot(true);
        m_sync.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_sync, &QTimer::timeout, [this] { endTurn(); });
        watchSockets();
    }

private:
    // The notifiers of one account's connection.
    struct Watch
    {
        unsigned connection = 0;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    void endTurn()
    {
        const int64_t now = floorpeer::nowNs();
        m_floor.finishTurn(now);
        watchSockets();
        const int64_t answer = m_floor.nextAnswerNs();
        if (answer == INT64_MAX) {
            m_answers.stop();
            m_answerDueNs = INT64_MAX;
        } else if (answer != m_answerDueNs || !m_answers.isActive()) {
            m_answerDueNs = answer;
            m_answers.start(msUntil(answer, now));
        }
        const int64_t sync = m_floor.nextSyncNs();
        if (sync == INT64_MAX)
            m_sync.stop();
        else if (!m_sync.isActive())
            m_sync.start(msUntil(sync, now));
    }

    // Follows each account's descriptor: the session's replaces the login's, a closed one
    // is dropped; the write notifier is on only while frames wait for room.
    void watchSockets()
    {
        const std::vector<floorpeer::Account> &accounts = m_floor.accounts();
        bool any = false;
        for (size_t i = 0; i < accounts.size(); ++i) {
            const floorpeer::Account &account = accounts[i];
            Watch &watch = m_watches[i];
            if (!watch.read || watch.connection != account.connection) {
                retire(watch.read);
                retire(watch.write);
                watch.connection = account.connection;
                if (account.fd >= 0) {
                    watch.read = std::make_unique<QSocketNotifier>(account.fd, QSocketNotifier::Read);
                    QObject::connect(watch.read.get(), &QSocketNotifier::activated, [this, i] {
                        m_floor.readFrom(i);
                        endTurn();
                    });
                }
            }
            if (account.fd < 0)
                continue;
            any = true;
            if (!account.out.empty() && !watch.write) {
                watch.write = std::make_unique<QSocketNotifier>(account.fd, QSocketNotifier::Write);
                QObject::connect(watch.write.get(), &QSocketNotifier::activated, [this] { endTurn(); });
            }
            if (watch.write && watch.write->isEnabled() == account.out.empty())
                watch.write->setEnabled(!account.out.empty());
        }
        if (!any)
            QCoreApplication::exit(1);
    }

    // A notifier may be the one whose signal runs now: off at once, deleted after it.
    static void retire(std::unique_ptr<QSocketNotifier> &notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }

    Floor &m_floor;
    std::vector<Watch> m_watches;
    QTimer m_answers;
    int64_t m_answerDueNs = INT64_MAX;
    QTimer m_sync;
};

} // namespace

int main(int argc, char **argv)
{
    // The stop signals arrive as a descriptor's bytes, read between two turns.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        std::perror("floor: signalfd");
        return 2;
    }

    QCoreApplication app(argc, argv);
    const std::unique_ptr<Floor> floor = Floor::fromArguments(argc, argv);
    if (!floor)
        return 2;
    LoopDriver driver(*floor);
    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info{};
        while (::read(stopFd, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        floor->syncNow();
        QCoreApplication::quit();
    });
    const int code = app.exec();
    ::close(stopFd);
    return code;
}
