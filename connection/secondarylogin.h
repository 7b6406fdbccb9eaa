#pragma once

#include "core/namedtimer.h"
#include "core/timescale.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class BotPresence;
class TimerRegistry;

// What the log-in chain asks of its owner: the log-ins themselves, the watchdog's
// back-off and its minute tick.
class LoginChainOwner
{
public:
    virtual ~LoginChainOwner() = default;
    // Starts the log-in of a number on a slot with a password.
    virtual void startLogin(int slot, const QString &number, const QString &password) = 0;
    // Gives up a log-in that did not reach its sign-on.
    virtual void abandonLogin(int slot) = 0;
    // Whether a slot that went down waits for another part's time to log in again: a
    // bot held back is left out of the re-logins.
    virtual bool holdsBack(int slot) const = 0;
    // The chain has taken the last line: the watchdog's minute tick starts.
    virtual void chainEnded() = 0;
};

// The log-in chain of the secondary bots: each tick of "rasperd" logs in the next line
// of the distribution list on the slot of its index; a completed sign-on arms the next
// tick. Each line is taken once per run; when the main bot signs on afresh, the lines
// taken earlier whose bots are not signed on are logged in again. At the end of the list
// the reconnect watchdog's minute tick starts (chainEnded).
class SecondaryLogin : public QObject
{
    Q_OBJECT
public:
    static constexpr int SignOnTimeoutMs = 60000;

    // "rasperd" is listed in timers; its tick is attached by the owner, which outlives
    // the chain.
    SecondaryLogin(TimerRegistry &timers, const BotPresence &presence, LoginChainOwner &owner,
                   QObject *parent = nullptr);

    // "rasperd", off at 20 s until a sign-on arms it at 100 ms.
    NamedTimer &nextLoginTimer() { return m_rasperd; }

    // The tick of "rasperd".
    void logInNextBot();
    // Every sign-on; the main bot's after the first chain queues the re-logins.
    void noteSignedOn(int slot);
    // A log-in was given up: when it is the awaited one, the chain goes on with the next line.
    void noteLoginFailed(int slot);
    // The operator disconnected: nothing more is logged in until the next sign-on.
    void stop();

    // How many ticks read the list, as the chain counts them.
    int listReadCount() const { return m_count; }
    // The slot whose log-in is awaited, 0 when none.
    int pendingSlot() const { return m_pendingSlot; }
    void setSignOnTimeout(int ms) { m_timeout.setInterval(TimeScale::machineMs(ms)); }
    // Whether the wait for the awaited bot's sign-on is counting.
    bool signOnTimeoutPending() const { return m_timeout.isActive(); }

signals:
    void loginStarted(int slot, const QString &number);
    void loginTimedOut(int slot);

private:
    void start(int slot, const QString &number, const QString &password);
    void onTimeout();
    void armNextTick();

    NamedTimer m_rasperd{QStringLiteral("rasperd"), 20000};
    const BotPresence &m_presence;
    LoginChainOwner &m_owner;
    QTimer m_timeout;
    int m_count = 0;
    int m_nextLine = 0; // file line the chain takes next
    QList<int> m_retry; // slots to log in again
    int m_pendingSlot = 0;
};
