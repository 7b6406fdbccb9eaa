#pragma once

#include "session/packetreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Bodies (SNAC data, without the SNAC header) of what the session server sends while a
// client signs on. Shaped after real servers' answers; the bot reads none of their
// contents, other clients may.
// One rate class a server announces for every SNAC and holds its clients to: a client
// whose level falls below the alert level is warned, below the limit its SNACs are
// refused, below the disconnect level its connection is closed. The defaults are the class
// ICQ servers hold ordinary messages to.
struct RateLimit
{
    quint32 window = 80;
    quint32 clearLevel = 2500;
    quint32 alertLevel = 2000;
    quint32 limitLevel = 1500;
    quint32 disconnectLevel = 800;
    quint32 maxLevel = 6000;
    // The level a session starts at and its rate reply announces; 0: the maximum.
    quint32 startLevel = 0;
    quint32 firstLevel() const { return startLevel > 0 ? startLevel : maxLevel; }
};

namespace SignOnReplies {

// 1,3: the families this server offers, more than a client asks for.
QByteArray serverFamilies();
// 1,18: the version of each family.
QByteArray serviceVersions();
// 1,7: five rate classes and their groups of (family, subtype) pairs, as long as a real
// server's reply (the frame is about 870 bytes). Their levels hold no client back.
QByteArray rateInformation();
// 1,7 for a server that holds its clients to one class: every pair in it.
QByteArray rateInformation(const RateLimit &limit);
// 1,A: what changed (1 changed, 2 warning, 3 limited, 4 cleared) and the class at `level`.
QByteArray rateChange(quint16 code, const RateLimit &limit, quint32 level);
// 1,13: message of the day; real servers send it unasked, more than once.
QByteArray messageOfTheDay(QByteArrayView text);
// 0B,02: the statistics report interval, a SNAC clients do not handle.
QByteArray reportInterval();
// The user-info TLVs that describe a user in 1,F and a sender in 4,7: class, status,
// online time, sign-on time, address. With shortTlvs the status and online time are two
// bytes long, as a lenient real server sends them.
QList<TLVEntry> userInfo(quint32 status, qint64 signOnTime, qint64 now, bool shortTlvs);
// 1,F: the client's own user information.
QByteArray ownInformation(const QString &uin, const QList<TLVEntry> &userInfo);
// 2,3, 3,3, 4,5, 9,3: the limits of location, contact list, messaging and privacy.
QByteArray locationRights();
QByteArray buddyListRights();
QByteArray icbmParameters();
QByteArray privacyRights();
// 15,3 for a 15,2 request: end of offline messages for the offline-messages request,
// an empty directory answer for a meta request. nullopt for a request that cannot be read.
std::optional<QByteArray> metaReply(QByteArrayView requestBody);
// 4,1: delivery failure with an error code (4: recipient not logged in).
QByteArray icbmError(quint16 code);
// 4,C: the acknowledgement a sender asked for with TLV 3.
QByteArray icbmAck(QByteArrayView cookie, quint16 channel, const QString &recipient);

} // namespace SignOnReplies
