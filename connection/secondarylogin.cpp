/*
 * Drives the secondary bots' log-in chain. Each rasperd tick first drains the retry queue and
 * otherwise starts the first distribution-list line not yet taken. A one-shot timeout abandons a
 * log-in that does not sign on in time. Failures and timeouts re-arm the tick at 100 ms, while a
 * fresh main sign-on refills the retry queue.
 */
#include "connection/secondarylogin.h"

#include "connection/botpresence.h"
#include "core/namedtimer.h"
#include "core/timescale.h"
#include "files/distributionlist.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecondaryLogin, "korvane.secondarylogin", QtInfoMsg)

SecondaryLogin::SecondaryLogin(TimerRegistry &timers, const BotPresence &presence, LoginChainOwner &owner,
                               QObject *parent)
    : QObject(parent)
    , m_presence(presence)
    , m_owner(owner)
{
    m_timeout.setSingleShot(true);
    // Scaled by TimeScale, as in setSignOnTimeout.
    m_timeout.setInterval(TimeScale::machineMs(SignOnTimeoutMs));
    connect(&m_timeout, &QTimer::timeout, this, &SecondaryLogin::onTimeout);
    timers.add(m_rasperd);
}

void SecondaryLogin::logInNextBot()
{
    // Switched off first, so each tick starts at most one log-in and the next waits for a re-arm.
    m_rasperd.setEnabled(false);
    const DistributionList list = DistributionList::load();

    // A retry slot is dropped, not requeued, when its bot is up, already logging in, held back, or
    // gone from the list.
    while (!m_retry.isEmpty()) {
        const int slot = m_retry.takeFirst();
        const std::optional<DistributionList::Entry> entry = list.entryForSlot(slot);
        if (entry && !m_presence.isSignedOn(slot) && !m_presence.isLoggingIn(slot) &&
            !m_owner.holdsBack(slot)) {
            start(entry->index, entry->number, entry->password);
            return;
        }
    }

    // Counted only when the retry queue started nothing.
    ++m_count;
    for (const DistributionList::Entry &entry : list.entries()) {
        if (entry.line < m_nextLine)
            continue;
        m_nextLine = entry.line + 1;
        start(entry.index, entry.number, entry.password);
        return;
    }
    // Past the last line (or a line that ends the list): the watchdog takes over.
    m_owner.chainEnded();
}

void SecondaryLogin::start(int slot, const QString &number, const QString &password)
{
    // Only one log-in is awaited at a time; a new start replaces the pending slot and restarts the
    // timeout.
    m_pendingSlot = slot;
    m_timeout.start();
    emit loginStarted(slot, number);
    m_owner.startLogin(slot, number, password);
}

void SecondaryLogin::noteSignedOn(int slot)
{
    if (slot == m_pendingSlot) {
        m_pendingSlot = 0;
        m_timeout.stop();
    }
    // Only the main bot queues re-logins, and only once the chain has taken a line (m_nextLine
    // above 0).
    if (slot != 1 || m_nextLine == 0)
        return;
    // A fresh main sign-on brings back the secondary bots that went down meanwhile.
    m_retry.clear();
    const DistributionList list = DistributionList::load();
    for (const DistributionList::Entry &entry : list.entries()) {
        // Only lines already taken qualify; the awaited slot is left out because its log-in is
        // still running.
        if (entry.line < m_nextLine && entry.index != m_pendingSlot && !m_presence.isSignedOn(entry.index))
            m_retry.append(entry.index);
    }
}

void SecondaryLogin::noteLoginFailed(int slot)
{
    // A failure of slot 0, or of a slot that is not awaited, leaves the chain alone.
    if (slot == 0 || slot != m_pendingSlot)
        return;
    m_timeout.stop();
    m_pendingSlot = 0;
    qCInfo(lcSecondaryLogin).noquote() << "log-in of the bot on slot" << slot << "failed; next line";
    armNextTick();
}

void SecondaryLogin::stop()
{
    m_timeout.stop();
    m_pendingSlot = 0;
    m_retry.clear();
    m_rasperd.setEnabled(false);
}

void SecondaryLogin::onTimeout()
{
    // The pending slot is cleared before abandonLogin, so noteLoginFailed ignores any failure
    // reported for that slot during the abandon.
    const int slot = m_pendingSlot;
    m_pendingSlot = 0;
    qCInfo(lcSecondaryLogin).noquote() << "bot on slot" << slot << "did not sign on in time; next line";
    m_owner.abandonLogin(slot);
    emit loginTimedOut(slot);
    armNextTick();
}

void SecondaryLogin::armNextTick()
{
    m_rasperd.setInterval(100);
    m_rasperd.setEnabled(true);
}
