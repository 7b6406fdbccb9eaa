#pragma once

#include "core/timescale.h"
#include "session/packetreader.h"
#include "tools/wire/icbm.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class MessageRouter;
class OscarLink;
class QTcpSocket;
struct ServerState;

// One client on the session port: the cookie, the sign-on answers, then messages and
// status. SNACs are handled through a table keyed by (family, subtype); anything else is
// logged once and ignored.
class SessionHandler : public QObject
{
    Q_OBJECT
public:
    SessionHandler(QTcpSocket *socket, ServerState *state, MessageRouter *router, QObject *parent = nullptr);
    ~SessionHandler() override;

    OscarLink *link() const { return m_link; }
    QString uin() const { return m_uin; }
    bool isAuthenticated() const { return m_authenticated; }
    bool isSignedOn() const { return m_signedOn; }
    std::optional<quint32> status() const { return m_status; }
    qint64 signOnTime() const { return m_signOnTime; }

    // Sends SNAC 4,7; false when the message cannot be framed or the link is closing.
    bool deliverMessage(const IcbmText &message, quint32 senderStatus, qint64 senderSignOnTime);
    // Channel 4 naming another login as the reason, then close.
    void endForAnotherLogin();
    // Channel 4, then close.
    void signOff();
    // Drops the connection without any goodbye.
    void dropSilently();
    // Sets the session's level of the enforced class and tells the client with 1,A of the
    // code (2 a warning; 0: not told); false without an enforced class.
    bool setRateLevel(quint32 level, quint16 code);

Q_SIGNALS:
    void authenticated(SessionHandler *session);
    void signedOn(SessionHandler *session);
    void statusChanged(SessionHandler *session, quint32 status);
    // Every frame the client sent from its cookie on, as it came.
    void frameReceived(SessionHandler *session, const QByteArray &frame);
    void closed(SessionHandler *session);

private:
    using SnacHandler = void (SessionHandler::*)(const FlapFrame &);

    void handle(quint16 family, quint16 subtype, SnacHandler handler);
    void onFrame(const FlapFrame &frame);
    void onCookie(const FlapFrame &frame);
    void onSnac(const FlapFrame &frame);
    void refuse(const char *why);
    void reply(const FlapFrame &request, quint16 family, quint16 subtype, QByteArrayView body);
    void notify(quint16 family, quint16 subtype, QByteArrayView body);
    QList<TLVEntry> ownUserInfo() const;

    void ignore(const FlapFrame &) {}
    void onClientReady(const FlapFrame &request);
    void onRateRequest(const FlapFrame &request);
    void onOwnInfoRequest(const FlapFrame &request);
    void onVersions(const FlapFrame &request);
    void onSetStatus(const FlapFrame &request);
    void onLocationRights(const FlapFrame &request);
    void onBuddyListRights(const FlapFrame &request);
    void onIcbmParameters(const FlapFrame &request);
    void onSendMessage(const FlapFrame &request);
    void onPrivacyRights(const FlapFrame &request);
    void onMetaRequest(const FlapFrame &request);
    // Counts the SNAC against the enforced rate class; false when it is refused or the
    // session closed for it.
    bool withinRate(const FlapFrame &frame);

    ServerState *m_state = nullptr;
    MessageRouter *m_router = nullptr;
    OscarLink *m_link = nullptr;
    QHash<quint32, SnacHandler> m_handlers;
    QTimer m_cookieTimeout;
    QString m_uin;
    bool m_authenticated = false;
    bool m_signedOn = false;
    std::optional<quint32> m_status;
    qint64 m_signOnTime = 0;
    quint32 m_notices = 0;
    // The enforced rate class's level, counted from the rate reply on.
    bool m_rated = false;
    bool m_rateAlert = false;
    qint64 m_rateLevel = 0;
    qint64 m_rateLastMs = 0;
    ScaledElapsedTimer m_rateClock;
};
