#include "session/databytes.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "session/packetreader.h"

#include <QLoggingCategory>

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
    emit messageReceived(IncomingMessage{slot, QString::fromLatin1(message->sender),
                                         IncomingReader::decodeText(message->text, message->charset)});
}
