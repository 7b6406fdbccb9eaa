/*
 * Plays chat clients against a server over non-blocking sockets. Each account logs in on a login
 * connection, takes the session address and cookie from the sign-off frame, reconnects there and
 * answers the sign-on SNACs until it is online. readFrom() drains a socket into the account's
 * input and splits it into frames with a 6-byte header (0x2A, channel, sequence, length),
 * dispatched by channel and stage, while replies pile up in the account's out buffer. Each
 * incoming message adds a log line and queues an answer in m_due, and finishTurn() then sends the
 * answers due, writes the lines, flushes every account and syncs the log when due.
 */
#include "floorprotocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace floorpeer {

namespace {

// XORed over the password byte by byte, restarting every 16 bytes, before it goes into TLV 2 of
// the login.
const unsigned char RoastKey[] = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                  0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};
constexpr uint8_t ChannelSignOn = 1;
constexpr uint8_t ChannelSnac = 2;
constexpr uint8_t ChannelSignOff = 4;
// The least time between two syncs of the log; while answers wait, syncLog and nextSyncNs stretch
// it to twice this.
constexpr int64_t SyncGapNs = 1'000'000'000;
// One read() takes at most this much; a shorter read tells readFrom the socket is drained.
constexpr size_t ReadChunk = 64 * 1024;

// Turns hex digits into bytes two at a time, high nibble first, skipping any other character, so
// pairs may be spaced; a trailing unpaired digit is dropped. For example "0a 1B" gives 0x0A, 0x1B.
Bytes fromHex(std::string_view hex)
{
    Bytes out;
    int high = -1;
    for (const char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        // The first digit of a pair waits here until its partner arrives.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// Keeps only the low byte of v, which put16 and put32 rely on when they pass wider values.
void put8(Bytes &b, unsigned v)
{
    b.push_back(char(v & 0xFF));
}

// Big-endian: put16(b, 0x0501) appends 05 then 01.
void put16(Bytes &b, unsigned v)
{
    put8(b, v >> 8);
    put8(b, v);
}

// Big-endian over two put16 calls: 0x00010006 appends 00 01 00 06.
void put32(Bytes &b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// Two bytes of type, two of length, then the value itself.
void putTlv(Bytes &b, unsigned type, std::string_view value)
{
    put16(b, type);
    put16(b, unsigned(value.size()));
    b.append(value);
}

// Big-endian read of two bytes; 0 when fewer than two remain at at, so a short buffer reads as a
// zero type or length.
unsigned get16(std::string_view b, size_t at)
{
    return at + 2 <= b.size() ? unsigned(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]) : 0;
}

// The value of the first TLV of the type in a list; nullopt when there is none.
std::optional<std::string_view> findTlv(std::string_view list, unsigned type)
{
    size_t at = 0;
    // Each entry needs a 4-byte header, and a length running past the end stops the walk.
    while (at + 4 <= list.size()) {
        const unsigned t = get16(list, at);
        const size_t len = get16(list, at + 2);
        if (at + 4 + len > list.size())
            break;
        if (t == type)
            return list.substr(at + 4, len);
        at += 4 + len;
    }
    return std::nullopt;
}

// from is copied; text views into the frame body, so it lives only as long as the account's input
// bytes, and onMessage copies it before returning.
struct Message
{
    std::string from;
    std::string_view text;
};

// An incoming message's body (SNAC 4,7) read the way the bot reads it: the sender from
// offset 10, everything after the warning level and the TLV count as one TLV list, the
// text from the last 01 01 fragment of TLV 2.
std::optional<Message> parseIncoming(std::string_view body)
{
    // Offset 10 holds the sender's length byte, so at least 11 bytes are needed.
    if (body.size() < 11)
        return std::nullopt;
    const size_t uinLen = uint8_t(body[10]);
    // The sender, then four bytes (warning level and TLV count) before the TLV list begins at 15 +
    // uinLen.
    if (body.size() < 15 + uinLen)
        return std::nullopt;
    Message m;
    m.from.assign(body.substr(11, uinLen));
    const std::string_view list = body.substr(15 + uinLen);
    size_t at = 0;
    bool found = false;
    while (at + 4 <= list.size()) {
        const unsigned t = get16(list, at);
        const size_t len = get16(list, at + 2);
        if (at + 4 + len > list.size())
            break;
        if (t == 0x0002) {
            const std::string_view fragments = list.substr(at + 4, len);
            size_t f = 0;
            while (f + 4 <= fragments.size()) {
                const unsigned ft = get16(fragments, f);
                const size_t flen = get16(fragments, f + 2);
                if (f + 4 + flen > fragments.size())
                    break;
                // A 0x0101 fragment starts with four bytes (charset and subset) before the text,
                // so the text begins at f + 8 and is flen - 4 long; a later fragment overwrites an
                // earlier one.
                if (ft == 0x0101 && flen >= 4) {
                    m.text = fragments.substr(f + 8, flen - 4);
                    found = true;
                }
                f += 4 + flen;
            }
        }
        at += 4 + len;
    }
    // A message without a text fragment is neither logged nor answered.
    if (!found)
        return std::nullopt;
    return m;
}

} // namespace

// Monotonic nanoseconds, used for answer due times and sync gaps, so wall-clock changes move
// neither.
int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

Floor::Floor(std::string host, uint16_t port, std::string password, int64_t delayNs, Bytes answer, bool echo,
             int logFd)
    : m_host(std::move(host))
    , m_port(port)
    , m_password(std::move(password))
    , m_delayNs(delayNs)
    , m_answer(std::move(answer))
    , m_echo(echo)
    , m_logFd(logFd)
{}

// Closes the sockets still open and the log descriptor the constructor took over.
Floor::~Floor()
{
    for (const Account &account : m_accounts) {
        if (account.fd >= 0)
            ::close(account.fd);
    }
    if (m_logFd >= 0)
        ::close(m_logFd);
}

// An option with a value consumes the next argument; one missing its value, or any other argument
// starting with '-', prints the usage. Other arguments are numbers to log in.
std::unique_ptr<Floor> Floor::fromArguments(int argc, char **argv)
{
    std::string host = "127.0.0.1";
    std::string password = "pass";
    std::string logPath;
    int port = 0;
    double delayMs = 1;
    Bytes answer;
    bool echo = true;
    std::vector<std::string> uins;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue)
            host = argv[++i];
        else if (arg == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (arg == "--password" && hasValue)
            password = argv[++i];
        else if (arg == "--delay-ms" && hasValue)
            delayMs = std::atof(argv[++i]);
        else if (arg == "--log" && hasValue)
            logPath = argv[++i];
        else if (arg == "--answer-hex" && hasValue) {
            // A fixed answer replaces echoing each message's text back.
            answer = fromHex(argv[++i]);
            echo = false;
        } else if (!arg.empty() && arg[0] != '-')
            uins.push_back(arg);
        else {
            std::fprintf(stderr,
                         "usage: %s --port n --log FILE [--host h] [--password p] [--delay-ms n] "
                         "[--answer-hex HEX] UIN...\n",
                         argv[0]);
            return nullptr;
        }
    }
    // The port must fit in 16 bits.
    if (port <= 0 || port > 0xFFFF || logPath.empty() || uins.empty()) {
        std::fprintf(stderr, "floor: a port, a log file and at least one number are needed\n");
        return nullptr;
    }
    // O_APPEND puts every write at the end; O_CLOEXEC keeps the descriptor out of child processes.
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        std::fprintf(stderr, "floor: %s: %s\n", logPath.c_str(), strerror(errno));
        return nullptr;
    }
    auto floor =
        std::make_unique<Floor>(host, uint16_t(port), password, int64_t(delayMs * 1e6), answer, echo, logFd);
    for (const std::string &uin : uins) {
        // Each account connects, blocking, to the login server here; the first failure drops the
        // Floor, whose destructor closes what was already opened.
        if (!floor->addAccount(uin)) {
            std::fprintf(stderr, "floor: could not reach %s:%d\n", host.c_str(), port);
            return nullptr;
        }
    }
    return floor;
}

// The account starts in Login with the login sequence; nothing is sent until the server's hello
// reaches onLoginFrame.
bool Floor::addAccount(const std::string &uin)
{
    Account account;
    account.uin = uin;
    account.fd = connectTo(m_host, m_port);
    if (account.fd < 0)
        return false;
    m_accounts.push_back(std::move(account));
    return true;
}

// The order matters: answers are framed into the out buffers before the flush sends them, and the
// write comes before the sync so the sync covers this turn's lines.
void Floor::finishTurn(int64_t now)
{
    answerDue(now);
    writeLog();
    for (Account &account : m_accounts)
        flush(account);
    syncLog(now);
}

int64_t Floor::nextAnswerNs() const
{
    return m_due.empty() ? INT64_MAX : m_due.front().dueNs;
}

int64_t Floor::nextSyncNs() const
{
    if (!m_logDirty)
        return INT64_MAX;
    // With answers waiting, the sync may wait two gaps: last sync at t, a dirty log is due at t +
    // 1 s, or at t + 2 s while m_due holds answers.
    return m_lastSyncNs + (m_due.empty() ? SyncGapNs : 2 * SyncGapNs);
}

void Floor::syncNow()
{
    // Unlike syncLog, ignores the gap and the waiting answers.
    if (m_logDirty)
        fdatasync(m_logFd);
    m_logDirty = false;
}

// Tries each address getaddrinfo returns until one connects; the descriptor, or -1.
int Floor::connectTo(const std::string &host, uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // A blocking connect: the log-in is not measured, and loopback answers at once.
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // as the bot's connections
    // Non-blocking only after the connect, so later reads and sends return EAGAIN instead of
    // waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The sequence is the account's own and goes up by one a frame, wrapping at 16 bits.
void Floor::frame(Account &account, uint8_t channel, std::string_view data)
{
    put8(account.out, 0x2A);
    put8(account.out, channel);
    put16(account.out, account.sequence++);
    put16(account.out, unsigned(data.size()));
    account.out.append(data);
}

// A 10-byte header (family, subtype, flags 0, request id) before the body, sent on the SNAC
// channel.
void Floor::snac(Account &account, unsigned family, unsigned subtype, uint32_t request, std::string_view body)
{
    Bytes data;
    data.reserve(10 + body.size());
    put16(data, family);
    put16(data, subtype);
    put16(data, 0);
    put32(data, request);
    data.append(body);
    frame(account, ChannelSnac, data);
}

// Drains the socket first, then parses; a frame only partly received stays in account.in for the
// next call.
void Floor::readFrom(size_t index)
{
    Account &account = m_accounts[index];
    // Allocated on the first read and shared by every account.
    if (!m_readBuffer)
        m_readBuffer.reset(new char[ReadChunk]);
    for (;;) {
        const ssize_t n = ::read(account.fd, m_readBuffer.get(), ReadChunk);
        if (n > 0)
            account.in.append(m_readBuffer.get(), size_t(n));
        if (n == 0) {
            close(account, "the server closed the connection");
            return;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                close(account, strerror(errno));
            break;
        }
        if (size_t(n) < ReadChunk)
            break; // all there was: no second call to learn that
    }
    size_t at = 0;
    // onFrame may close or replace the connection, clearing account.in under the view; the counter
    // is how the loop notices.
    const unsigned connection = account.connection;
    const std::string_view in = account.in;
    while (at + 6 <= in.size()) {
        if (uint8_t(in[at]) != 0x2A) {
            close(account, "the stream lost the frame marker");
            return;
        }
        const size_t len = get16(in, at + 4);
        if (at + 6 + len > in.size())
            break;
        const uint8_t channel = uint8_t(in[at + 1]);
        onFrame(index, channel, in.substr(at + 6, len));
        if (m_accounts[index].connection != connection)
            return; // closed, or the session opened in its place: the bytes read are gone

        at += 6 + len;
    }
    // Drops only the frames handled; the tail waits for more bytes.
    m_accounts[index].in.erase(0, at);
}

// After login, the hello (channel 1, 00 00 00 01) gets version 1 and the cookie in TLV 6, SNACs go
// to onSnac, and a sign-off closes the account.
void Floor::onFrame(size_t index, uint8_t channel, std::string_view data)
{
    Account &account = m_accounts[index];
    if (account.stage == Account::Stage::Login) {
        onLoginFrame(account, channel, data);
        return;
    }
    if (channel == ChannelSignOn && data == std::string_view("\0\0\0\1", 4)) {
        Bytes hello;
        put32(hello, 1);
        putTlv(hello, 0x0006, account.cookie);
        frame(account, ChannelSignOn, hello);
    } else if (channel == ChannelSnac) {
        onSnac(index, data);
    } else if (channel == ChannelSignOff) {
        close(account, "the server ended the session");
    }
}

// On the hello, sends the login TLVs; on the sign-off, moves to the session server given in TLVs 5
// and 6. Other frames are ignored.
void Floor::onLoginFrame(Account &account, uint8_t channel, std::string_view data)
{
    if (channel == ChannelSignOn && data == std::string_view("\0\0\0\1", 4)) {
        Bytes login;
        put32(login, 1);
        putTlv(login, 0x0001, account.uin);
        // Byte i of the password XORed with key byte i mod 16.
        Bytes roasted = m_password;
        for (size_t i = 0; i < roasted.size(); ++i)
            roasted[i] = char(uint8_t(roasted[i]) ^ RoastKey[i % sizeof RoastKey]);
        putTlv(login, 0x0002, roasted);
        putTlv(login, 0x0003, SignOnBytes::ClientIdentity);
        for (const SignOnBytes::ShortTlv &version : SignOnBytes::LoginVersions) {
            Bytes v;
            put16(v, version.value);
            putTlv(login, version.type, v);
        }
        Bytes build;
        put32(build, SignOnBytes::BuildNumber);
        putTlv(login, SignOnBytes::BuildType, build);
        putTlv(login, 0x000F, SignOnBytes::Language);
        putTlv(login, 0x000E, SignOnBytes::Country);
        frame(account, ChannelSignOn, login);
        return;
    }
    if (channel != ChannelSignOff)
        return;
    const std::optional<std::string_view> address = findTlv(data, 0x0005);
    const std::optional<std::string_view> cookie = findTlv(data, 0x0006);
    if (!address || !cookie) {
        close(account, "the login server refused the number");
        return;
    }
    // The address is host[:port]: "h:5191" gives host h and port 5191, ":5191" the login host and
    // 5191, and a value with no colon the port 5190.
    const size_t colon = address->find(':');
    account.sessionHost = std::string(address->substr(0, colon));
    if (account.sessionHost.empty())
        account.sessionHost = m_host;
    account.sessionPort = colon == std::string_view::npos
                              ? 5190
                              : uint16_t(std::atoi(std::string(address->substr(colon + 1)).c_str()));
    account.cookie = Bytes(*cookie);
    // The goodbye on the login connection, then the session, as the bot does.
    frame(account, ChannelSignOff, {});
    // Sends the goodbye before the login socket closes; what the socket does not take at once is
    // cleared below.
    flush(account);
    ::close(account.fd);
    // A new connection number, so readFrom stops walking the login connection's bytes.
    ++account.connection;
    account.in.clear();
    account.out.clear();
    account.fd = connectTo(account.sessionHost, account.sessionPort);
    account.stage = Account::Stage::Session;
    // Index 0 gives 24342, index 1 gives 36513; from index 4 the product passes 65535 and wraps.
    account.sequence = uint16_t(12171u * (&account - m_accounts.data() + 2)); // as the bot's slots
    // A failed session connect leaves the account Gone.
    if (account.fd < 0)
        close(account, "could not reach the session server");
}

// Answers 1,3 with 1,17 and 1,18 with 1,6; 1,7 with 1,8, a status 1,1E (TLVs 6, 8 and 0C), 1,2 and
// 1,0E; 1,0F moves a Session account to Online. Request ids equal the subtype except for 1,0E.
void Floor::onSnac(size_t index, std::string_view data)
{
    // Shorter than a SNAC header: ignored.
    if (data.size() < 10)
        return;
    Account &account = m_accounts[index];
    const unsigned family = get16(data, 0);
    const unsigned subtype = get16(data, 2);
    const std::string_view body = data.substr(10);
    if (family == 0x04 && subtype == 0x07) {
        onMessage(index, body);
    } else if (family == 0x01 && subtype == 0x03) {
        snac(account, 0x01, 0x17, 0x00000017, fromHex(SignOnBytes::ServiceVersions));
    } else if (family == 0x01 && subtype == 0x18) {
        snac(account, 0x01, 0x06, 0x00000006, {});
    } else if (family == 0x01 && subtype == 0x07) {
        snac(account, 0x01, 0x08, 0x00000008, fromHex(SignOnBytes::RateAcknowledge));
        Bytes status;
        Bytes value;
        put32(value, SignOnBytes::InitialStatus);
        putTlv(status, 0x0006, value);
        value.clear();
        put16(value, 0);
        putTlv(status, 0x0008, value);
        putTlv(status, 0x000C, fromHex(SignOnBytes::DirectConnectionInfo));
        snac(account, 0x01, 0x1E, 0x0000001E, status);
        snac(account, 0x01, 0x02, 0x00000002, fromHex(SignOnBytes::ClientReady));
        snac(account, 0x01, 0x0E, SignOnBytes::SignOnCheckRequest, {});
    } else if (family == 0x01 && subtype == 0x0F && account.stage == Account::Stage::Session) {
        account.stage = Account::Stage::Online;
    }
}

void Floor::onMessage(size_t index, std::string_view body)
{
    const std::optional<Message> message = parseIncoming(body);
    if (!message)
        return;
    // One log line a message: the time, the sender, the text on one line.
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The stamp is formatted only when the second changes, and every line within that second
    // reuses it.
    if (wall.tv_sec != m_stampSecond) {
        m_stampSecond = wall.tv_sec;
        tm local{};
        localtime_r(&wall.tv_sec, &local);
        strftime(m_stamp, sizeof m_stamp, "%d.%m.%Y %H:%M:%S ", &local);
    }
    const size_t start = m_logLines.size();
    m_logLines.append(m_stamp).append(message->from).append(": ").append(message->text);
    // CR and LF in the sender or text become spaces, so each message stays one line of the log.
    for (size_t i = start; i < m_logLines.size(); ++i) {
        if (m_logLines[i] == '\r' || m_logLines[i] == '\n')
            m_logLines[i] = ' ';
    }
    m_logLines.append("\r\n");
    // Every answer waits the same delay, so pushing at the back keeps m_due in order of due time;
    // the text is the message's own when echoing, else the fixed answer.
    m_due.push_back(
        Answer{nowNs() + m_delayNs, index, message->from, m_echo ? Bytes(message->text) : m_answer});
}

// Sends every answer due by now, from the front; one for an account that has closed is dropped.
void Floor::answerDue(int64_t now)
{
    while (!m_due.empty() && m_due.front().dueNs <= now) {
        const Answer &answer = m_due.front();
        Account &account = m_accounts[answer.account];
        if (account.fd >= 0) {
            // SNAC 4,6 in the bot's layout: cookie, channel 1, recipient, TLV 2 with the
            // fragments 05 01 and 01 01 (charset 3, subset 0, text), an empty TLV 6.
            Bytes body;
            body.reserve(40 + answer.to.size() + answer.text.size());
            for (int i = 0; i < 8; ++i) {
                // One step of a linear congruential generator per cookie byte; (seed >> 24) % 255
                // + 1 keeps each byte within 1 to 255.
                m_cookieSeed = m_cookieSeed * 1664525u + 1013904223u;
                put8(body, (m_cookieSeed >> 24) % 255 + 1);
            }
            // Channel 1, then the recipient behind its one-byte length.
            put16(body, 1);
            put8(body, unsigned(answer.to.size()));
            body.append(answer.to);
            Bytes text;
            put16(text, 0x0003);
            put16(text, 0);
            text.append(answer.text);
            Bytes fragments;
            putTlv(fragments, 0x0501, "\x01");
            putTlv(fragments, 0x0101, text);
            putTlv(body, 0x0002, fragments);
            putTlv(body, 0x0006, {});
            snac(account, 0x04, 0x06, 0x00010006, body);
        }
        m_due.pop_front();
    }
}

// One write takes the whole turn's lines, which are then cleared, and the log counts as dirty for
// syncLog.
void Floor::writeLog()
{
    if (!m_logLines.empty()) {
        // One write for the lines of the turn; the log is opened for appending.
        const ssize_t n = ::write(m_logFd, m_logLines.data(), m_logLines.size());
        if (n < 0)
            std::fprintf(stderr, "floor: the log could not be written: %s\n", strerror(errno));
        m_logLines.clear();
        m_logDirty = true;
    }
}

void Floor::syncLog(int64_t now)
{
    // A sync blocks for milliseconds: it waits while answers are due, up to twice its gap.
    const int64_t since = now - m_lastSyncNs;
    // For example, a dirty log 1.5 s after the last sync is synced only when no answer waits; at 2
    // s it is synced regardless.
    if (m_logDirty && since >= SyncGapNs && (m_due.empty() || since >= 2 * SyncGapNs)) {
        fdatasync(m_logFd);
        m_lastSyncNs = now;
        m_logDirty = false;
    }
}

// Sends until the out buffer is empty or the socket would block, erasing what each send took;
// MSG_NOSIGNAL makes a closed peer an error instead of a signal.
void Floor::flush(Account &account)
{
    while (!account.out.empty() && account.fd >= 0) {
        const ssize_t n = ::send(account.fd, account.out.data(), account.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return; // the rest when the socket has room
            if (errno == EINTR)
                continue;
            close(account, strerror(errno));
            return;
        }
        account.out.erase(0, size_t(n));
    }
}

// The account stays in m_accounts, so the indexes in m_due and callers stay valid; the bumped
// counter stops readFrom from using its bytes.
void Floor::close(Account &account, const char *why)
{
    std::fprintf(stderr, "floor: %s: %s\n", account.uin.c_str(), why);
    if (account.fd >= 0)
        ::close(account.fd);
    account.fd = -1;
    ++account.connection;
    account.stage = Account::Stage::Gone;
    account.in.clear();
    account.out.clear();
}

} // namespace floorpeer
