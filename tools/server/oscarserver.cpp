/*
 * Owns the shared ServerState, the MessageRouter and the two listeners, and turns each accepted
 * socket into a LoginHandler or a SessionHandler tracked in a set. Handler signals are forwarded
 * as the server's own signals and also fill per-number records: the last cookie, the last status
 * and the received frames. A session becomes the number's routed session only once it
 * authenticates, which pushes out any earlier one. A handler's closed signal takes it out of its
 * set and the router and deletes it later. Setters write into ServerState, where the handlers read
 * them; write modes are also pushed into the links already open.
 */
#include "tools/server/oscarserver.h"

#include "core/cp1251.h"
#include "tools/server/loginhandler.h"
#include "tools/server/serverstate.h"
#include "tools/server/sessionhandler.h"

#include <QTcpServer>

Q_LOGGING_CATEGORY(lcOscarServer, "korvane.tools.oscarserver")

OscarServer::OscarServer(QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<ServerState>())
    , m_router(new MessageRouter(m_state.get(), this))
{
    connect(m_router, &MessageRouter::messageRouted, this, &OscarServer::messageRouted);
}

OscarServer::~OscarServer()
{
    // Handlers go first and quietly: their sockets report closing while they die.
    for (LoginHandler *handler : std::as_const(m_logins)) {
        // Without this, a closing signal sent during deletion would reach onLoginClosed or
        // onSessionClosed, which change the sets being looped over and queue a second deletion.
        handler->disconnect(this);
        delete handler;
    }
    for (SessionHandler *session : std::as_const(m_sessions)) {
        session->disconnect(this);
        // Detached before deletion so the router is never left holding a deleted session.
        m_router->detach(session);
        delete session;
    }
    delete m_loginListener;
    delete m_sessionListener;
}

void OscarServer::addAccount(const QString &uin, const QByteArray &password)
{
    m_state->accounts.add(uin, password);
}

bool OscarServer::removeAccount(const QString &uin)
{
    return m_state->accounts.remove(uin);
}

bool OscarServer::loadAccounts(const QString &path, QString *error)
{
    return m_state->accounts.load(path, error);
}

bool OscarServer::hasAccount(const QString &uin) const
{
    return m_state->accounts.contains(uin);
}

QStringList OscarServer::accounts() const
{
    return m_state->accounts.uins();
}

bool OscarServer::listen(const QHostAddress &address, quint16 loginPort, quint16 sessionPort)
{
    // Calling listen again first drops the old listeners and every open connection.
    close();
    m_loginListener = new QTcpServer(this);
    m_sessionListener = new QTcpServer(this);
    // A thousand clients connecting at once: with the default backlog of 50 the kernel
    // drops the handshakes beyond it and those clients wait on a connection never accepted.
    constexpr int Backlog = 4096;
    // Set before listen, because the backlog is handed to the kernel when the socket starts
    // listening.
    m_loginListener->setListenBacklogSize(Backlog);
    m_sessionListener->setListenBacklogSize(Backlog);
    if (!m_loginListener->listen(address, loginPort)) {
        m_error = QStringLiteral("login port: %1").arg(m_loginListener->errorString());
    } else if (!m_sessionListener->listen(address, sessionPort)) {
        m_error = QStringLiteral("session port: %1").arg(m_sessionListener->errorString());
    } else {
        m_error.clear();
        connect(m_loginListener, &QTcpServer::newConnection, this, &OscarServer::onLoginConnection);
        connect(m_sessionListener, &QTcpServer::newConnection, this, &OscarServer::onSessionConnection);
        // Run after binding so that a port of 0 is replaced by the port actually picked.
        updateSessionAddress();
        return true;
    }
    // On either failure both listeners go, even one that bound, so isListening is false and both
    // ports report 0; m_error says which port failed.
    delete m_loginListener;
    delete m_sessionListener;
    m_loginListener = m_sessionListener = nullptr;
    return false;
}

void OscarServer::close()
{
    delete m_loginListener;
    delete m_sessionListener;
    m_loginListener = m_sessionListener = nullptr;
    // Each handler reports its own end, which takes it out of these sets.
    for (LoginHandler *handler : QSet<LoginHandler *>(m_logins))
        handler->link()->abort();
    for (SessionHandler *session : QSet<SessionHandler *>(m_sessions))
        session->dropSilently();
}

bool OscarServer::isListening() const
{
    return m_loginListener && m_loginListener->isListening();
}

quint16 OscarServer::loginPort() const
{
    return m_loginListener ? m_loginListener->serverPort() : 0;
}

quint16 OscarServer::sessionPort() const
{
    return m_sessionListener ? m_sessionListener->serverPort() : 0;
}

QHostAddress OscarServer::address() const
{
    return m_loginListener ? m_loginListener->serverAddress() : QHostAddress();
}

void OscarServer::setWriteMode(WriteMode mode)
{
    setLoginWriteMode(mode);
    setSessionWriteMode(mode);
}

void OscarServer::setLoginWriteMode(WriteMode mode)
{
    m_state->settings.loginWriteMode = mode;
    for (LoginHandler *handler : std::as_const(m_logins))
        handler->link()->setWriteMode(mode);
}

void OscarServer::setSessionWriteMode(WriteMode mode)
{
    m_state->settings.sessionWriteMode = mode;
    for (SessionHandler *session : std::as_const(m_sessions))
        session->link()->setWriteMode(mode);
}

OscarServer::WriteMode OscarServer::loginWriteMode() const
{
    return m_state->settings.loginWriteMode;
}

OscarServer::WriteMode OscarServer::sessionWriteMode() const
{
    return m_state->settings.sessionWriteMode;
}

void OscarServer::setCookieLength(int bytes)
{
    // Clamped to 1..65535: 0 gives 1, 100000 gives 65535.
    m_state->settings.cookieLength = qBound(1, bytes, 0xFFFF);
}

int OscarServer::cookieLength() const
{
    return m_state->settings.cookieLength;
}

void OscarServer::setMessageOfTheDay(const QByteArray &text)
{
    m_state->settings.messageOfTheDay = text;
}

void OscarServer::setOwnInfoWithOwnRequestId(bool ownId)
{
    m_state->settings.ownInfoWithOwnRequestId = ownId;
}

void OscarServer::setShortUserInfoTlvs(bool shortTlvs)
{
    m_state->settings.shortUserInfoTlvs = shortTlvs;
}

void OscarServer::setAdvertisedSessionAddress(const QString &hostAndPort)
{
    m_advertisedAddress = hostAndPort;
    updateSessionAddress();
}

void OscarServer::setUnauthenticatedTimeout(int ms)
{
    m_state->settings.unauthenticatedTimeoutMs = ms;
}

void OscarServer::setFault(Fault fault, const QString &uin)
{
    // An empty uin means every number, so any uin passed with SilentSession is dropped.
    m_state->settings.faults.set(fault, fault == Fault::SilentSession ? QString() : uin);
}

void OscarServer::clearFault(Fault fault)
{
    m_state->settings.faults.clear(fault);
}

void OscarServer::clearFaults()
{
    m_state->settings.faults.clearAll();
}

void OscarServer::refuseNextLogin(const QString &uin, quint16 errorCode)
{
    m_state->loginPolicy.refuseNext(uin, errorCode);
}

void OscarServer::setRefuseLogins(bool refuse, quint16 errorCode)
{
    m_state->loginPolicy.setRefuseAll(refuse, errorCode);
}

int OscarServer::loginAttempts() const
{
    return m_state->loginPolicy.attempts();
}

int OscarServer::loginAttempts(const QString &uin) const
{
    return m_state->loginPolicy.attempts(uin);
}

int OscarServer::sequenceErrors() const
{
    return m_state->sequenceErrors;
}

void OscarServer::setRateLimit(const std::optional<RateLimit> &limit)
{
    m_state->settings.rateLimit = limit;
}

std::optional<RateLimit> OscarServer::rateLimit() const
{
    return m_state->settings.rateLimit;
}

int OscarServer::rateWarnings() const
{
    return m_state->rateWarnings;
}

int OscarServer::rateRefusals() const
{
    return m_state->rateRefusals;
}

int OscarServer::rateDisconnects() const
{
    return m_state->rateDisconnects;
}

void OscarServer::resetLoginAttempts()
{
    m_state->loginPolicy.resetCounters();
}

bool OscarServer::isOnline(const QString &uin) const
{
    return m_router->isOnline(uin);
}

QStringList OscarServer::onlineAccounts() const
{
    return m_router->onlineUins();
}

std::optional<quint32> OscarServer::statusOf(const QString &uin) const
{
    // m_statuses is filled from statusChanged and never cleared when a session closes, so the
    // value outlives the session.
    const auto it = m_statuses.constFind(uin);
    if (it == m_statuses.cend())
        return std::nullopt;
    return *it;
}

QList<RoutedMessage> OscarServer::messagesSentBy(const QString &uin) const
{
    return m_router->sentBy(uin);
}

QList<RoutedMessage> OscarServer::routedMessages() const
{
    return m_router->log();
}

void OscarServer::clearRoutedMessages()
{
    m_router->clearLog();
}

bool OscarServer::injectMessage(const QString &fromUin, const QString &toUin, const QByteArray &text,
                                quint16 charset)
{
    return m_router->inject(fromUin, toUin, text, charset);
}

bool OscarServer::injectText(const QString &fromUin, const QString &toUin, const QString &text)
{
    return injectMessage(fromUin, toUin, Cp1251::encode(text));
}

QByteArray OscarServer::lastCookie(const QString &uin) const
{
    return m_lastCookies.value(uin);
}

QString OscarServer::sessionAddress() const
{
    return m_state->sessionAddress;
}

QList<QByteArray> OscarServer::framesFrom(const QString &uin) const
{
    return m_frames.value(uin);
}

void OscarServer::clearFrames()
{
    m_frames.clear();
}

void OscarServer::setRecordFrames(bool record)
{
    m_recordFrames = record;
    if (!record)
        m_frames.clear();
}

bool OscarServer::closeSessionSilently(const QString &uin)
{
    // The router holds only sessions that have authenticated, so a connection that has not yet
    // presented its cookie cannot be found by number.
    SessionHandler *session = m_router->sessionOf(uin);
    if (!session)
        return false;
    session->dropSilently();
    return true;
}

bool OscarServer::setRateLevel(const QString &uin, quint32 level, quint16 code)
{
    SessionHandler *session = m_router->sessionOf(uin);
    // False both when there is no session and when the session itself declines the level.
    return session && session->setRateLevel(level, code);
}

bool OscarServer::signOff(const QString &uin)
{
    SessionHandler *session = m_router->sessionOf(uin);
    if (!session)
        return false;
    session->signOff();
    return true;
}

void OscarServer::onLoginConnection()
{
    // Drains every pending connection, since one newConnection signal can stand for several; the
    // listener is checked on each turn in case it has been deleted.
    while (m_loginListener && m_loginListener->hasPendingConnections()) {
        auto *handler = new LoginHandler(m_loginListener->nextPendingConnection(), m_state.get(), this);
        m_logins.insert(handler);
        // Only ever counts up, unlike m_logins, which shrinks as handlers close.
        ++m_loginsAccepted;
        connect(handler, &LoginHandler::attempted, this, &OscarServer::loginAttempted);
        connect(handler, &LoginHandler::accepted, this, [this](const QString &uin, const QByteArray &cookie) {
            // Stored before loggedIn is emitted, so a slot connected to it can already read
            // lastCookie.
            m_lastCookies.insert(uin, cookie);
            emit loggedIn(uin);
        });
        connect(handler, &LoginHandler::refused, this, &OscarServer::loginRefused);
        connect(handler, &LoginHandler::closed, this, &OscarServer::onLoginClosed);
    }
}

void OscarServer::onSessionConnection()
{
    while (m_sessionListener && m_sessionListener->hasPendingConnections()) {
        auto *session =
            new SessionHandler(m_sessionListener->nextPendingConnection(), m_state.get(), m_router, this);
        m_sessions.insert(session);
        // The router learns of the session only when authenticated fires; until then it lives only
        // in m_sessions.
        connect(session, &SessionHandler::authenticated, this, &OscarServer::onSessionAuthenticated);
        connect(session, &SessionHandler::signedOn, this,
                [this](SessionHandler *s) { emit signedOn(s->uin()); });
        connect(session, &SessionHandler::statusChanged, this, [this](SessionHandler *s, quint32 status) {
            // Stored before the signal, so a slot can read statusOf at once.
            m_statuses.insert(s->uin(), status);
            emit statusChanged(s->uin(), status);
        });
        connect(session, &SessionHandler::frameReceived, this,
                [this](SessionHandler *s, const QByteArray &frame) {
                    // Frames go under the number, so every session of a number adds to one list.
                    if (m_recordFrames)
                        m_frames[s->uin()].append(frame);
                });
        connect(session, &SessionHandler::closed, this, &OscarServer::onSessionClosed);
    }
}

void OscarServer::onLoginClosed(LoginHandler *handler)
{
    m_logins.remove(handler);
    // deleteLater, because this runs inside the handler's own signal.
    handler->deleteLater();
}

void OscarServer::onSessionAuthenticated(SessionHandler *session)
{
    // A number has one session: a new one pushes the old one out, as real servers do.
    if (SessionHandler *previous = m_router->attach(session))
        previous->endForAnotherLogin();
    emit sessionOpened(session->uin());
}

void OscarServer::onSessionClosed(SessionHandler *session)
{
    m_sessions.remove(session);
    m_router->detach(session);
    // Only sessions that authenticated, and so were announced by sessionOpened, are announced as
    // closed.
    if (session->isAuthenticated())
        emit sessionClosed(session->uin());
    session->deleteLater();
}

void OscarServer::updateSessionAddress()
{
    // An advertised address takes precedence, even before anything listens.
    if (!m_advertisedAddress.isEmpty()) {
        m_state->sessionAddress = m_advertisedAddress;
        return;
    }
    if (!m_sessionListener)
        return;
    QHostAddress host = m_sessionListener->serverAddress();
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6)
        host = QHostAddress::LocalHost;
    m_state->sessionAddress =
        QStringLiteral("%1:%2").arg(host.toString()).arg(m_sessionListener->serverPort());
}
