/*
 * Runs the sign-on handshake of one connection slot, where each handler answers one server frame
 * by sending the next requests: hello leads to service versions, versions to the rate request,
 * rate info to the acknowledgement and rights requests, and privacy rights to the final settings
 * and online status. Every handler holds writes with a WriteHold so its frames go out in one
 * write. The last step marks the slot signed on and runs the post-login callback between two
 * holds. It then releases the messages held during sign-on and emits signedOn.
 */
#include "session/icqsession.h"

#include "session/connectionlog.h"
#include "session/packetreader.h"
#include "session/signon.h"
#include "storage/textfile.h"

#include <QTimer>

// The session's sign-on: each handler answers one frame of the server's, and the frames
// one step sends leave together.

void IcqSession::onSessionHello(int slot)
{
    const WriteHold together(*this);
    Slot &s = slotAt(slot);
    // Each slot numbers its frames from its own multiple of SequenceStep, so slot 2 starts at 2 *
    // SequenceStep.
    s.sequence = slot * SequenceStep;
    s.awaitingHello = false;
    sendFrame(slot, ChannelSignOn, SignOn::sessionHello(s.cookie));
}

void IcqSession::onServerReady(int slot, const SnacView &)
{
    const WriteHold together(*this);
    sendSnac(slot, SignOn::serviceVersions(), QStringLiteral("> SNAC 1,17"));
}

void IcqSession::onVersions(int slot, const SnacView &)
{
    const WriteHold together(*this);
    sendSnac(slot, SignOn::rateRequest(), QStringLiteral("> SNAC 1,6"));
}

void IcqSession::onRateInfo(int slot, const SnacView &snac)
{
    const WriteHold together(*this);
    // From here on every SNAC counts against its class, the acknowledgement first.
    if (const std::optional<RatePacer::Announcement> announcement = RatePacer::parseRateInfo(snac.data()))
        slotAt(slot).sender.pacer().announce(*announcement, m_paceClock.elapsed());
    else
        trace(QStringLiteral("rate classes unreadable; sending unpaced"));
    // When giveUpOnRates says so, this handler sends nothing more: no acknowledgement and no
    // rights requests.
    if (giveUpOnRates(slot))
        return;
    // The outbox bound is worked out from the message class just announced, so this has to follow
    // announce().
    slotAt(slot).sender.boundOutbox();
    sendSnac(slot, SignOn::rateAcknowledge(), QStringLiteral("> SNAC 1,8"));
    sendSnac(slot, SignOn::ownInfoRequest(), QStringLiteral("> SNAC 1,E"));
    sendSnac(slot, SignOn::locationRightsRequest(), QStringLiteral("> SNAC 2,2"));
    sendSnac(slot, SignOn::contactRightsRequest(), QStringLiteral("> SNAC 3,2"));
    sendSnac(slot, SignOn::messageParamsRequest(), QStringLiteral("> SNAC 4,4"));
    sendSnac(slot, SignOn::privacyRightsRequest(), QStringLiteral("> SNAC 9,2"));
}

void IcqSession::onPrivacyRights(int slot, const SnacView &)
{
    std::optional<WriteHold> together(std::in_place, *this);
    sendSnac(slot, SignOn::setMessageParams(), QStringLiteral("> SNAC 4,2"));
    sendSnac(slot, SignOn::setLocationInfo(), QStringLiteral("> SNAC 2,4"));

    const QStringList lines = TextFile::readLines(SignOn::VisibleListPath);
    const QStringList numbers = SignOn::visibleNumbers(lines);
    // Non-blank lines are counted so the trace can tell how many visibleNumbers left out: 5
    // non-blank lines with 3 numbers traces 2.
    int nonEmpty = 0;
    for (const QString &line : lines)
        nonEmpty += line.trimmed().isEmpty() ? 0 : 1;
    if (numbers.size() != nonEmpty)
        trace(QStringLiteral("visible list: %1 lines are not ICQ numbers and were left out")
                  .arg(nonEmpty - numbers.size()));
    sendSnac(slot, SignOn::addVisible(numbers), QStringLiteral("> SNAC 9,7"));
    sendSnac(slot, SignOn::setStatusOnline(), QString());

    Slot &signedOnSlot = slotAt(slot);
    signedOnSlot.phase = LoginPhase::SignedOn;
    if (signedOnSlot.deadline)
        signedOnSlot.deadline->stop();
    if (!signedOnSlot.attempt.isEmpty())
        signedOnSlot.lastGood = signedOnSlot.attempt;

    // The post-login actions come after the frames before them have gone out.
    together.reset();
    if (m_postLogin)
        m_postLogin(slot);
    together.emplace(*this);

    // The number this slot logged in with, whatever log-in has started since.
    const qint32 uin = slotAt(slot).login.uin();
    sendSnac(slot, SignOn::clientReady(), QStringLiteral("> SNAC 1,2"));
    sendSnac(slot, SignOn::offlineMessagesRequest(uin), QStringLiteral("> SNAC 15,2 (offline messages)"));
    const QStringList keys = SignOn::infoKeys();
    // Info requests are numbered from 1, one for each key, in the order infoKeys() gives.
    for (int n = 1; n <= keys.size(); ++n)
        sendSnac(slot, SignOn::infoRequest(uin, n, keys.at(n - 1)),
                 QStringLiteral("> SNAC 15,2 XML (%1)").arg(keys.at(n - 1)));

    // What waited for this sign-on goes now, unless it has waited too long to mean anything.
    if (Slot *s = findSlot(slot)) {
        s->sender.setHoldMessages(false);
        // Messages past the outbox's maximum age are dropped before the release, and their count
        // is traced and prepended to the connection log.
        if (const int dropped = s->sender.outbox().dropOlderThanMaxAge(SlotSender::ageNowMs()); dropped > 0) {
            const QString line = ConnectionLog::StaleDroppedText.arg(s->workUin).arg(dropped);
            trace(line);
            ConnectionLog::prepend(line);
        }
        sendPaced(slot);
    }
    // The hold ends before signedOn is emitted, so the frames above are written first.
    together.reset();
    emit signedOn(slot);
}
