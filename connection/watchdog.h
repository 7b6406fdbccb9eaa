#pragma once

#include "core/namedtimer.h"
#include "session/credentials.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class BotPresence;
class IcqSession;
class MessageIntake;
class QTimer;
class TimerRegistry;

// What the watchdog asks of the program. A watchdog without an owner logs in through
// the session and takes the agreement as accepted.
class WatchdogOwner
{
public:
    virtual ~WatchdogOwner() = default;
    // Logs a bot in again on its slot (the main window shows it in its login window first).
    virtual void relogin(int slot, const Credentials &credentials) = 0;
    // Whether the agreement was accepted this run.
    virtual bool agreementAccepted() const = 0;
};

// Brings the bots back after an outage, when reconnection is on.
//
// Every few minutes the main bot sends itself a probe through slot 1; when it has not
// come back 30 seconds later (and is not still waiting for the server's rate class to let
// it go, for one check more at most), slot 1 is closed and the main bot logs in again. A session
// the server ends is noticed at once: that bot logs in again at once (at the next minute
// tick when another client took its number, so the two do not push each other out). A
// bot dropped again within a minute of its last sign-on waits 10 s, then 30 s, then for
// the minute tick, so a server that drops it after each log-in is not hammered, while an
// outage that drops every bot costs no wait. A log-in that fails joins the same waits:
// the next attempt comes 10 s later, then 30 s later (counting the quick drops before
// it), then at each minute tick until it signs on; a minute tick that comes first does
// not wait for the end of such a wait.
//
// A bot logs in again with the number and password of its last log-in that signed on;
// without one, with those of its last log-in; else the main bot takes the stored
// auto-login and a secondary bot its line of the distribution list. After the server
// refused a log-in, those files are read again first: the operator corrects a password
// there. A log-in the same as the refused one comes only when nothing else is left.
// Ticks of "perepodk" (every minute) and "perepodk1" (30 s after a probe).
class ReconnectWatchdog : public QObject
{
    Q_OBJECT
public:
    // A drop this soon after the bot's sign-on counts as one more in a row.
    static constexpr int QuickDropSecs = 60;
    // The waits after one, two quick drops in a row; after more, the minute tick.
    static constexpr int QuickDropWaitSecs[] = {10, 30};
    // The longest wait before a session the bot closed itself logs in again.
    static constexpr int MaxComeBackSecs = 600;

    static inline const QString DistributionTitle = QStringLiteral("Ощибка");
    static inline const QString DistributionText = QStringLiteral(
        "Бот с версии 1.9 является многономерным. Теперь для входа нужно не только ввести номер главно бота, "
        "но и как минимум 1 второстепенный.");

    // The watchdog's two timers are listed in timers; their ticks are attached by the owner.
    // The probe's return is noted by the intake, which reads the main bot's messages.
    ReconnectWatchdog(IcqSession &session, MessageIntake &intake, BotPresence &presence,
                      TimerRegistry &timers, QObject *parent = nullptr);

    // Minutes between probes; 0 = reconnection off.
    void setReconnectInterval(int minutes) { m_interval = minutes; }
    int reconnectInterval() const { return m_interval; }
    // ReConnect=1: IntervalConnect, or 5 when that is not a positive number; else 0.
    static int intervalFromSettings();

    // The program's log-in and agreement check; owner is not owned and outlives the
    // watchdog (nullptr: the plain log-in, the agreement accepted).
    void setOwner(WatchdogOwner *owner) { m_owner = owner; }

    void minuteTick();
    void checkProbe();
    // "perepodk", the minute tick, and "perepodk1", the probe's 30 s.
    NamedTimer &minuteTimer() { return m_perepodk; }
    NamedTimer &probeTimer() { return m_perepodk1; }
    // The log-in chain reached its end: the minute tick runs from now on.
    void startMinuteTick() { m_perepodk.setEnabled(true); }

    // Every sign-on: the main bot's number is what the probe goes to; a disconnect by
    // the operator ends here.
    void noteSignedOn(int slot);
    // The server ended the slot's session: it logs in again at once, or at the next
    // minute tick. Nothing without reconnection.
    void noteSessionLost(int slot, bool atOnce);
    // The bot closed the slot's session itself: it logs in again, reconnection on or off.
    void comeBack(int slot);
    // The slot's log-in failed: it is tried again after the next wait of the back-off,
    // or at the next minute tick.
    void noteLoginFailed(int slot);
    // The short waits' timer runs out: every bot whose wait after a quick drop is over
    // logs in again. Tests call it after moving the clock.
    void retryWaiting();
    // When the bot logs in again after its wait; invalid when it waits for nothing or
    // for the minute tick.
    QDateTime retryAt(int slot) const { return m_history.value(slot).retryAt; }
    // Whether the slot is down and waits for the watchdog's time to log in again: the end
    // of its wait after a quick drop, or the minute tick. No other part may log it in
    // meanwhile.
    bool holdsBack(int slot) const;
    // The operator disconnected: no probe and no new log-in until the next sign-on.
    void suspend();
    bool isSuspended() const { return m_suspended; }
    // Bots waiting for their new log-in, in the order they went down.
    QList<int> slotsDown() const { return m_down; }
    // What the slot logs in again with; nullopt when there is nothing to log in with.
    std::optional<Credentials> reloginCredentials(int slot) const;

    int reconnectMinuteCount() const { return m_minuteCount; }
    QString probeNumber() const;

signals:
    // The distribution list is empty: the settings window should open on its distribution page.
    void distributionPageRequested();
    void probeSent();
    // A bot is about to log in again after an outage.
    void reloggingIn(int slot);
    // Slot 1 was closed because the probe did not come back.
    void connectionLost();

private:
    // Logs the given down bots in again, except those signed on, logging in or waiting.
    void retry(const QList<int> &bots);
    void armRetryTimer();
    void markDown(int slot);
    // Starts the wait after the given number of quick drops and failures in a row: the
    // short waits, then the minute tick.
    void backOff(int slot, int inRow, bool afterFailure);
    void relogin(int slot);
    // When the down slot logs in again: the end of its wait or the minute tick.
    QDateTime nextAttempt(int slot) const;
    // Says in the connection log and the journal when the slot logs in again.
    void logNextAttempt(int slot, const QDateTime &at);
    std::optional<Credentials> storedLogin() const;
    // The stored auto-login of the main bot, the distribution list's line of another.
    std::optional<Credentials> filedLogin(int slot) const;

    IcqSession &m_session;
    MessageIntake &m_intake;
    BotPresence &m_presence;
    NamedTimer m_perepodk{QStringLiteral("perepodk"), 60000};
    NamedTimer m_perepodk1{QStringLiteral("perepodk1"), 30000};
    WatchdogOwner *m_owner = nullptr;
    int m_interval = 0;
    int m_minuteCount = 0;
    bool m_suspended = false;
    // The present probe was found waiting at its check and given one check more.
    bool m_probeWaitedOnce = false;
    QString m_mainNumber;
    QList<int> m_down;
    struct History
    {
        QDateTime signedOn;        // the latest sign-on
        int quickDrops = 0;        // drops in a row that came soon after a sign-on
        int failures = 0;          // failed log-ins since the latest sign-on
        QDateTime retryAt;         // the end of the wait after the latest quick drop or failure
        bool afterFailure = false; // that wait follows a failed log-in: the minute tick may cut it
        bool minuteTick = false;   // its next log-in waits for the minute tick
    };
    QHash<int, History> m_history;
    QTimer *m_retryTimer = nullptr;
};
