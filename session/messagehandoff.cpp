#include "session/databytes.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "session/packetreader.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

// Defined with the session: the hand-off writes into the session's own category.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

void IcqSession::readMessage(int slot, const SnacView &snac)
{
    const std::optional<IncomingReader::Message> message = IncomingReader::parseMessage(snac.data());
    if (!message) {
        trace(QStringLiteral("incoming message too short; dropped"));
        return;
    }
    if (!IncomingReader::isValidUin(message->sender)) {
        trace(QStringLiteral("incoming message from a malformed sender number dropped"));
        qCWarning(lcSession).noquote()
            << "message from a malformed sender number dropped:"
            << DataForm::showHex(message->sender.first(std::min<qsizetype>(message->sender.size(), 32)));
        return;
    }
    if (message->text.isEmpty())
        return;
    // The text is decoded once, here; whatever follows reads this.
    const IncomingMessage incoming{slot, QString::fromLatin1(message->sender),
                                   IncomingReader::decodeText(message->text, message->charset)};
    // The reader is called without a signal's hop: it is on every message's road.
    if (m_messageReader) {
        const QPointer<IcqSession> self(this);
        const MessageReader reader = m_messageReader; // a reader may remove itself
        reader(incoming);
        if (!self)
            return;
    }
    emit messageReceived(incoming);
}

bool IcqSession::setMessageReader(MessageReader reader)
{
    if (reader && m_messageReader)
        return false;
    m_messageReader = std::move(reader);
    return true;
}
