#include "session/snactable.h"

#include "session/packetreader.h"

#include <QLoggingCategory>
#include <QString>

// The routine SNACs a server sends and the bot has no use for; off unless asked for
// (QT_LOGGING_RULES="korvane.session.ignored.debug=true").
Q_LOGGING_CATEGORY(lcIgnoredSnac, "korvane.session.ignored", QtWarningMsg)

namespace {

quint32 snacTableKey(int family, int subtype)
{
    return (quint32(family & 0xFFFF) << 16) | quint32(subtype & 0xFFFF);
}

QString snacTableHex(int n)
{
    return QString::number(n, 16).toUpper();
}

} // namespace

void SnacTable::add(int family, int subtype, Handler handler)
{
    m_handlers.insert(snacTableKey(family, subtype), std::move(handler));
}

void SnacTable::dispatch(int slot, const SnacView &snac)
{
    const quint32 key = snacTableKey(snac.family(), snac.subtype());
    const auto handler = m_handlers.constFind(key);
    if (handler != m_handlers.constEnd()) {
        (*handler)(slot, snac);
        return;
    }
    // Each unknown kind is reported once; the set stays small whatever a server sends.
    if (!m_unknownSeen.contains(key) && m_unknownSeen.size() < 256) {
        m_unknownSeen.insert(key);
        qCDebug(lcIgnoredSnac).noquote()
            << "ignoring SNAC"
            << snacTableHex(snac.family()) + QLatin1Char(',') + snacTableHex(snac.subtype());
    }
}
