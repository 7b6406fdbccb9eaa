#include "connection/watchdog.h"

#include "connection/botpresence.h"
#include "connection/loginform.h"
#include "core/clock.h"
#include "core/datetexts.h"
#include "core/namedtimer.h"
#include "core/timescale.h"
#include "files/connectionlogfile.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "pipeline/firstchecks.h"
#include "pipeline/messageintake.h"
#include "platform/dialogs.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <limits>

Q_LOGGING_CATEGORY(lcWatchdog, "korvane.watchdog", QtInfoMsg)

ReconnectWatchdog::ReconnectWatchdog(IcqSession &session, MessageIntake &intake, BotPresence &presence,
                                     TimerRegistry &timers, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_intake(intake)
    , m_presence(presence)
    , m_retryTimer(new QTimer(this))
{
    timers.add(m_perepodk);
    timers.add(m_perepodk1);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &ReconnectWatchdog::retryWaiting);
    connect(&session, &IcqSession::sessionLost, this, [this](int slot, IcqSession::SessionEnd how) {
        if (how == IcqSession::SessionEnd::BotClosed)
            comeBack(slot);
        else
            noteSessionLost(slot, how != IcqSession::SessionEnd::AnotherClient);
    });
    connect(&session, &IcqSession::loginFailed, this, [this](int slot) { noteLoginFailed(slot); });
}

int ReconnectWatchdog::intervalFromSettings()
{
    return Settings::read().reconnectMinutes();
}

QString ReconnectWatchdog::probeNumber() const
{
    return m_mainNumber.isEmpty() ? QString::number(m_session.mainUin()) : m_mainNumber;
}

void ReconnectWatchdog::noteSignedOn(int slot)
{
    m_suspended = false;
    m_down.removeAll(slot);
    History &history = m_history[slot];
    history.signedOn = Clock::instance().now();
    history.failures = 0;
    history.retryAt = QDateTime();
    history.afterFailure = false;
    history.minuteTick = false;
    if (slot == 1 && !m_session.sessionUin(1).isEmpty())
        m_mainNumber = m_session.sessionUin(1);
}

void ReconnectWatchdog::suspend()
{
    m_suspended = true;
    m_down.clear();
    for (History &history : m_history) {
        history.retryAt = QDateTime();
        history.minuteTick = false;
    }
    m_retryTimer->stop();
}

void ReconnectWatchdog::markDown(int slot)
{
    if (!m_down.contains(slot))
        m_down.append(slot);
    // The minute tick retries; it runs from here on even before the log-in chain ended.
    m_perepodk.setEnabled(true);
}

void ReconnectWatchdog::noteSessionLost(int slot, bool atOnce)
{
    if (m_interval <= 0 || m_suspended)
        return;
    markDown(slot);
    History &history = m_history[slot];
    history.minuteTick = !atOnce;
    if (!atOnce) {
        logNextAttempt(slot, nextAttempt(slot));
        return;
    }
    const QDateTime now = Clock::instance().now();
    const qint64 upSecs = history.signedOn.isValid() ? history.signedOn.secsTo(now) : -1;
    history.quickDrops = upSecs >= 0 && upSecs < QuickDropSecs ? history.quickDrops + 1 : 0;
    history.failures = 0;
    if (history.quickDrops == 0) {
        logNextAttempt(slot, Clock::instance().now());
        // Not from inside the session's handler that noticed the loss.
        QMetaObject::invokeMethod(
            this, [this, slot] { retry({slot}); }, Qt::QueuedConnection);
        return;
    }
    backOff(slot, history.quickDrops, false);
}

void ReconnectWatchdog::comeBack(int slot)
{
    if (m_suspended)
        return;
    if (m_interval > 0) {
        noteSessionLost(slot, true);
        return;
    }
    // The bot ended the session itself, so it logs in again whatever the reconnect setting
    // says, as its log line promised: a little later each time it happens again soon.
    History &history = m_history[slot];
    const qint64 upSecs = history.signedOn.isValid() ? history.signedOn.secsTo(Clock::instance().now()) : -1;
    history.quickDrops = upSecs >= 0 && upSecs < QuickDropSecs ? history.quickDrops + 1 : 0;
    const int waitSecs = std::min(MaxComeBackSecs, QuickDropWaitSecs[0] << std::min(history.quickDrops, 6));
    QTimer::singleShot(TimeScale::machine(std::chrono::seconds(waitSecs)), this, [this, slot] {
        if (!m_suspended && !m_presence.isSignedOn(slot) && !m_presence.isLoggingIn(slot))
            relogin(slot);
    });
}

void ReconnectWatchdog::backOff(int slot, int inRow, bool afterFailure)
{
    History &history = m_history[slot];
    history.afterFailure = afterFailure;
    if (inRow >= 1 && inRow <= int(std::size(QuickDropWaitSecs))) {
        history.retryAt = Clock::instance().now().addSecs(QuickDropWaitSecs[inRow - 1]);
        armRetryTimer();
        logNextAttempt(slot, nextAttempt(slot));
        return;
    }
    history.retryAt = QDateTime();
    history.minuteTick = true;
    logNextAttempt(slot, nextAttempt(slot));
}

QDateTime ReconnectWatchdog::nextAttempt(int slot) const
{
    const History history = m_history.value(slot);
    const QDateTime now = Clock::instance().now();
    const int tickMs = m_perepodk.remainingMs();
    const QDateTime tick = tickMs >= 0 ? now.addMSecs(tickMs) : QDateTime();
    if (history.retryAt.isValid() && (!history.afterFailure || !tick.isValid() || history.retryAt < tick))
        return history.retryAt;
    return tick;
}

void ReconnectWatchdog::logNextAttempt(int slot, const QDateTime &at)
{
    if (!at.isValid())
        return;
    QString number = m_session.lastLoginAttempt(slot).number;
    if (number.isEmpty())
        number = slot == 1 ? probeNumber() : m_session.sessionUin(slot);
    // The time is rounded up to the second, so the log never names one already gone.
    const QString line =
        ConnectionLog::NextAttemptText.arg(number, DateTexts::timeText(at.addMSecs(999).time()));
    qCInfo(lcWatchdog).noquote() << "slot" << slot << line;
    ConnectionLogFile::prepend(line);
}

bool ReconnectWatchdog::holdsBack(int slot) const
{
    if (m_interval <= 0 || m_suspended || !m_down.contains(slot))
        return false;
    const History history = m_history.value(slot);
    // After a failed log-in any part may try sooner: the wait only spaces the watchdog's own.
    return history.minuteTick ||
           (!history.afterFailure && history.retryAt.isValid() && history.retryAt > Clock::instance().now());
}

void ReconnectWatchdog::noteLoginFailed(int slot)
{
    if (m_interval <= 0 || m_suspended)
        return;
    markDown(slot);
    // A server that is gone or refuses is asked again soon, then less often.
    History &history = m_history[slot];
    ++history.failures;
    backOff(slot, history.quickDrops + history.failures, true);
}

void ReconnectWatchdog::retryWaiting()
{
    const QDateTime now = Clock::instance().now();
    QList<int> due;
    for (auto it = m_history.begin(); it != m_history.end(); ++it) {
        if (it->retryAt.isValid() && it->retryAt <= now) {
            it->retryAt = QDateTime();
            due.append(it.key());
        }
    }
    retry(due);
    armRetryTimer();
}

void ReconnectWatchdog::armRetryTimer()
{
    QDateTime next;
    for (const History &history : std::as_const(m_history)) {
        if (history.retryAt.isValid() && (!next.isValid() || history.retryAt < next))
            next = history.retryAt;
    }
    if (!next.isValid()) {
        m_retryTimer->stop();
        return;
    }
    const qint64 ms = Clock::instance().now().msecsTo(next);
    m_retryTimer->start(TimeScale::machineMs(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void ReconnectWatchdog::retry(const QList<int> &bots)
{
    if (m_interval <= 0 || m_suspended) {
        m_down.clear();
        return;
    }
    const QDateTime now = Clock::instance().now();
    for (const int slot : bots) {
        if (!m_down.contains(slot))
            continue;
        if (m_presence.isSignedOn(slot)) {
            m_down.removeAll(slot);
            continue;
        }
        if (m_presence.isLoggingIn(slot))
            continue; // its outcome decides
        const QDateTime retryAt = m_history.value(slot).retryAt;
        if (retryAt.isValid() && retryAt > now)
            continue; // still waiting after a quick drop
        // Back in the list if this attempt fails too.
        m_down.removeAll(slot);
        relogin(slot);
    }
}

void ReconnectWatchdog::minuteTick()
{
    for (History &history : m_history) {
        history.minuteTick = false;
        // A failed log-in was due at this tick before it got its shorter wait.
        if (history.afterFailure)
            history.retryAt = QDateTime();
    }
    if (!m_down.isEmpty())
        retry(QList<int>(m_down)); // a copy: retrying changes the list

    if (m_minuteCount < std::numeric_limits<qint16>::max())
        ++m_minuteCount;
    if (m_minuteCount != m_interval)
        return;
    m_minuteCount = 0;
    if (m_suspended)
        return;
    // A main bot on its way back has no session to probe.
    if (m_presence.isLoggingIn(1) || m_down.contains(1))
        return;
    m_intake.setProbeReturned(false);
    m_probeWaitedOnce = false;
    // The main bot's own number, through the main bot's own connection.
    m_session.sendMessageOn(1, FirstChecks::ProbeText, probeNumber(), Outbox::Kind::Probe);
    m_perepodk1.setEnabled(true);
    emit probeSent();
}

void ReconnectWatchdog::checkProbe()
{
    m_perepodk1.setEnabled(false);
    if (m_intake.probeReturned())
        return;
    // The probe still waits for the server's rate class to let it go: the session is
    // busy, not lost, and it is looked at again one check later. A probe still waiting
    // then waited longer than any pace of a class a client can keep to: it is lost.
    if (!m_suspended && m_session.probeWaiting(1) && !m_probeWaitedOnce) {
        m_probeWaitedOnce = true;
        m_perepodk1.setEnabled(true);
        return;
    }
    m_intake.setProbeReturned(true);
    if (m_suspended)
        return;
    // A log-in started since the probe went out is left to finish.
    if (m_presence.isLoggingIn(1))
        return;
    const QString number = m_session.sessionUin(1).isEmpty() ? probeNumber() : m_session.sessionUin(1);
    ConnectionLogFile::prepend(ConnectionLog::ProbeLostText.arg(number));
    m_session.closeSlot(1);
    m_session.releaseSlot(1);
    emit connectionLost();
    relogin(1);
}

std::optional<Credentials> ReconnectWatchdog::storedLogin() const
{
    const Settings settings = Settings::read();
    if (settings.isEmpty() || !settings.autoEnter())
        return std::nullopt;
    const std::optional<StoredLogin::Credentials> stored = StoredLogin::fromSettings(settings);
    if (!stored || stored->uin <= 0 || stored->password.isEmpty())
        return std::nullopt;
    return Credentials{QString::number(stored->uin), stored->password};
}

std::optional<Credentials> ReconnectWatchdog::filedLogin(int slot) const
{
    if (slot == 1)
        return storedLogin();
    if (const std::optional<DistributionList::Entry> entry = DistributionList::load().entryForSlot(slot))
        return Credentials{entry->number, entry->password};
    return std::nullopt;
}

std::optional<Credentials> ReconnectWatchdog::reloginCredentials(int slot) const
{
    const std::optional<Credentials> lastGood = m_session.lastSuccessfulLogin(slot);
    const Credentials attempt = m_session.lastLoginAttempt(slot);
    if (!m_session.lastLoginRefused(slot)) {
        // The last log-in that worked: a password the operator corrected by hand comes
        // back with the bot instead of a stored one the server refuses.
        if (lastGood)
            return lastGood;
        // Then the log-in that never got through because the server stalled or hung up.
        if (!attempt.isEmpty())
            return attempt;
        return filedLogin(slot);
    }
    // Refused: what the files say now, where the operator corrects a password. Whatever
    // differs from the refused log-in comes first, so a refusal that was no verdict on the
    // password (the server's rate limit) does not lose the log-in that worked.
    const std::optional<Credentials> filed = filedLogin(slot);
    for (const std::optional<Credentials> &candidate : {filed, lastGood}) {
        if (candidate && *candidate != attempt)
            return candidate;
    }
    return filed ? filed : lastGood;
}

void ReconnectWatchdog::relogin(int slot)
{
    const std::optional<Credentials> credentials = reloginCredentials(slot);
    if (!credentials || !credentials->uin()) {
        qCInfo(lcWatchdog) << "nothing to log slot" << slot << "in again with";
        return;
    }
    if (slot == 1) {
        if (m_owner && !m_owner->agreementAccepted())
            return;
        if (DistributionList::isEmpty()) {
            Dialogs::instance().notify(DistributionTitle, DistributionText, Dialogs::Icon::Information,
                                       QStringLiteral("distribution-list-empty"));
            emit distributionPageRequested();
            return;
        }
    }
    m_session.setMainUin(*credentials->uin());
    m_session.setMainPassword(credentials->password);
    emit reloggingIn(slot);
    if (m_owner) {
        m_owner->relogin(slot, *credentials);
        return;
    }
    m_session.startLogin(slot, *credentials, LoginForm::loginServer());
}
