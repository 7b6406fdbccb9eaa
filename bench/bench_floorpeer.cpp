// The floor for bench_endtoend: the least a program can do for a message the bot answers.
// It logs its numbers in as the bot does (login server, cookie, session, sign-on up to
// client ready and the own-information request) and then, for every incoming message,
// appends one line to its log, answers after the same delay as the bot, and syncs the log
// to the device at most once a second. Plain sockets and ppoll, one thread, no Qt: what it
// costs is the kernel's wake-ups, reads, sends and writes, which the bot cannot avoid.
//
//   bench_floorpeer --port n --log FILE [--host 127.0.0.1] [--password pass] [--delay-ms 1]
//                   [--answer-hex HEX] UIN...
//
// Without --answer-hex it sends every text back. SIGTERM or SIGINT end it after a last sync.
#include "floorprotocol.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using floorpeer::Floor;

volatile sig_atomic_t g_stop = 0;

void onStopSignal(int)
{
    g_stop = 1;
}

int run(Floor &floor, const sigset_t &waitMask)
{
    std::vector<pollfd> fds;
    std::vector<size_t> owners;
    while (!g_stop) {
        fds.clear();
        owners.clear();
        const std::vector<floorpeer::Account> &accounts = floor.accounts();
        for (size_t i = 0; i < accounts.size(); ++i) {
            if (accounts[i].fd < 0)
                continue;
            const short events = short(POLLIN | (accounts[i].out.empty() ? 0 : POLLOUT));
            fds.push_back(pollfd{accounts[i].fd, events, 0});
            owners.push_back(i);
        }
        if (fds.empty())
            return 1;
        // Sleep until a socket has bytes, the first answer is due or the log's sync is.
        const int64_t wake = std::min(floor.nextAnswerNs(), floor.nextSyncNs());
        timespec timeout{};
        timespec *until = nullptr;
        if (wake != INT64_MAX) {
            const int64_t left = std::max<int64_t>(0, wake - floorpeer::nowNs());
            timeout.tv_sec = time_t(left / 1'000'000'000);
            timeout.tv_nsec = long(left % 1'000'000'000);
            until = &timeout;
        }
        const int ready = ppoll(fds.data(), fds.size(), until, &waitMask);
        if (ready < 0 && errno != EINTR) {
            std::perror("floor: ppoll");
            return 1;
        }
        for (size_t k = 0; ready > 0 && k < fds.size(); ++k) {
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR))
                floor.readFrom(owners[k]);
        }
        floor.finishTurn(floorpeer::nowNs());
    }
    floor.syncNow();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The stop signals are let through only while ppoll waits, so a turn is never cut.
    struct sigaction stop
    {
    };
    stop.sa_handler = onStopSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigset_t blocked;
    sigset_t waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);

    const std::unique_ptr<Floor> floor = Floor::fromArguments(argc, argv);
    if (!floor)
        return 2;
    return run(*floor, waitMask);
}
