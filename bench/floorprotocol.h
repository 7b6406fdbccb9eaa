#pragma once

// The floors' protocol for bench_endtoend, without the wait: what the least program does
// for a message the bot answers. It logs its numbers in as the bot does (login server,
// cookie, session, sign-on up to client ready and the own-information request) and then,
// for every incoming message, appends one line to its log, answers after the same delay
// as the bot, and syncs the log to the device at most once a second. Plain non-blocking
// sockets, one thread; the program around it decides how it sleeps (ppoll, or an event
// loop's socket notifiers and timers) and calls readFrom() for a readable socket and
// finishTurn() after every wake-up.
#include "tools/wire/signonbytes.h"

#include <time.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace floorpeer {

using Bytes = std::string;

int64_t nowNs();

struct Account
{
    enum class Stage { Login, Session, Online, Gone };

    std::string uin;
    int fd = -1;
    Stage stage = Stage::Login;
    uint16_t sequence = SignOnBytes::LoginSequence;
    Bytes in;
    Bytes out;
    Bytes cookie;
    std::string sessionHost;
    uint16_t sessionPort = 0;
    unsigned connection = 0; // counts the account's connections: the login's, then the session's
};

struct Answer
{
    int64_t dueNs = 0;
    size_t account = 0;
    std::string to;
    Bytes text;
};

class Floor
{
public:
    // Takes the log's descriptor over.
    Floor(std::string host, uint16_t port, std::string password, int64_t delayNs, Bytes answer, bool echo,
          int logFd);
    ~Floor();
    Floor(const Floor &) = delete;
    Floor &operator=(const Floor &) = delete;

    // Parses the floors' command line (usage at the top of bench_floorpeer.cpp), opens the
    // log and connects every number; nullptr after saying why.
    static std::unique_ptr<Floor> fromArguments(int argc, char **argv);

    bool addAccount(const std::string &uin);
    const std::vector<Account> &accounts() const { return m_accounts; }

    // Reads all the account's socket holds and handles every whole frame in it; the
    // account's descriptor may change (the session replaces the login) or close.
    void readFrom(size_t index);
    // The end of a wake-up: the answers due by now, the turn's log lines in one write,
    // whatever waits to be sent, and the log's sync when it is due.
    void finishTurn(int64_t now);
    // When the first answer is due, and when the log's sync is; INT64_MAX for nothing.
    int64_t nextAnswerNs() const;
    int64_t nextSyncNs() const;
    // The last sync, before the program ends.
    void syncNow();

private:
    static int connectTo(const std::string &host, uint16_t port);
    void onFrame(size_t index, uint8_t channel, std::string_view data);
    void onLoginFrame(Account &account, uint8_t channel, std::string_view data);
    void onSnac(size_t index, std::string_view data);
    void onMessage(size_t index, std::string_view body);
    void frame(Account &account, uint8_t channel, std::string_view data);
    void snac(Account &account, unsigned family, unsigned subtype, uint32_t request, std::string_view body);
    void answerDue(int64_t now);
    void writeLog();
    void syncLog(int64_t now);
    void flush(Account &account);
    void close(Account &account, const char *why);

    std::string m_host;
    uint16_t m_port = 0;
    std::string m_password;
    int64_t m_delayNs = 0;
    Bytes m_answer;
    bool m_echo = true;
    int m_logFd = -1;
    std::vector<Account> m_accounts;
    // What a read takes in before it joins an account's bytes: allocated once, never cleared.
    std::unique_ptr<char[]> m_readBuffer;
    std::deque<Answer> m_due; // one delay for all, so in the order of their times
    Bytes m_logLines;         // this turn's lines, written at once
    bool m_logDirty = false;
    int64_t m_lastSyncNs = nowNs(); // the log has nothing to sync when it opens
    time_t m_stampSecond = -1;
    char m_stamp[32] = {};
    uint32_t m_cookieSeed = 0x9E3779B9;
};

} // namespace floorpeer
