#include "session/socketcontrol.h"

#include "session/eventloopturn.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace {

// A closed connection still gets this long to hand its queued bytes to the peer.
constexpr int FlushTimeoutMs = 30000;

bool isPort(int port)
{
    return port >= 0 && port <= 0xFFFF;
}

} // namespace

namespace Korvane::Socket {

T::T(QObject *parent)
    : QObject(parent)
    , m_readTimer(new QTimer(this))
{
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this, [this] { readChunk(m_generation); });
}

T::~T()
{
    // Children go with us; make sure none of them calls back into a half-destroyed control.
    if (m_socket)
        m_socket->disconnect(this);
    // Deleted by a handler of data read inside a socket's own notification, which goes on
    // once we are gone: that socket is closed now and deleted once it has returned.
    if (m_notifying && m_notifying->parent() == this) {
        m_notifying->disconnect(this);
        m_notifying->setParent(nullptr);
        m_notifying->abort();
        m_notifying->deleteLater();
    }
    if (m_server)
        m_server->disconnect(this);
}

QString T::localName() const
{
    return QHostInfo::localHostName();
}

QString T::localIp() const
{
    static const QString address = [] {
        QString loopback;
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!a.isLoopback())
                return a.toString();
            if (loopback.isEmpty())
                loopback = a.toString();
        }
        return loopback;
    }();
    return address;
}

quint16 T::listeningPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void T::connectToHost(const QString &host, int port)
{
    m_host = host;
    m_port = port;
    m_state = StateConnecting;
    retireDataSocket();
    m_peerClosed = false;

    if (!isPort(port)) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this, [this, generation] { failConnect(generation); }, Qt::QueuedConnection);
        return;
    }

    auto *socket = new QTcpSocket(this);
    adoptDataSocket(socket);
    m_connecting = true;
    // Results are never raised from inside connectToHost: both are queued.
    connect(socket, &QAbstractSocket::connected, this, [this, socket] {
        if (!m_connecting)
            return;
        m_connecting = false;
        sendAtOnce(socket);
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this, [this, generation] { announceConnected(generation); }, Qt::QueuedConnection);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (!m_connecting)
            return; // errors of an established connection are not reported
        m_connecting = false;
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this, [this, generation] { failConnect(generation); }, Qt::QueuedConnection);
    });
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

bool T::sendData(const QByteArray &data)
{
    if (data.isEmpty() || !canSend())
        return false;
    bool taken = true;
    const quint64 turn = eventLoopTurn();
    if (!m_gathered.isEmpty()) {
        // Later frames of a turn wait behind the earlier ones, in order.
        m_gathered += data;
    } else if (m_socket->bytesToWrite() > 0) {
        taken = m_socket->write(data) == data.size();
    } else if (turn != m_sentTurn) {
        // The first frame of a turn goes to the system now, straight from here: a lone
        // answer then costs one call and no further wake-up of the event loop (the
        // socket's own write would arm its write notification and send at the next turn).
        m_sentTurn = turn;
        const qsizetype sent = sendNow(data);
        // The socket buffers whatever the system does not take at once, so a frame is never cut.
        taken = sent == data.size() ||
                m_socket->write(data.constData() + sent, data.size() - sent) == data.size() - sent;
    } else {
        // Later frames of the same turn are gathered and leave together in one call once
        // the turn's handlers have run, before the loop waits again.
        m_gathered = data;
        callAtTurnEnd(this, [this] { sendGathered(); });
    }
    if (taken)
        m_state = StateSent;
    return taken;
}

bool T::canSend() const
{
    return m_socket && m_announced && m_socket->state() == QAbstractSocket::ConnectedState;
}

void T::sendGathered()
{
    const QByteArray data = std::exchange(m_gathered, {});
    if (data.isEmpty() || !m_socket)
        return;
    const qsizetype sent = m_socket->bytesToWrite() == 0 ? sendNow(data) : 0;
    if (sent < data.size())
        m_socket->write(data.constData() + sent, data.size() - sent);
}

qsizetype T::sendNow(QByteArrayView data)
{
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0)
        return 0;
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t done =
            ::send(fd, data.data() + sent, size_t(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && errno == EINTR)
            continue;
        // A full buffer or a failure: the socket's own write takes the rest and tells of
        // a failure as it always did.
        if (done <= 0)
            break;
        sent += done;
    }
    return sent;
}

bool T::listen(int port)
{
    retireDataSocket();
    retireServer();

    auto *server = new QTcpServer(this);
    if (!isPort(port) || !server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        delete server;
        if (m_alertMode == 0)
            emit alert(QStringLiteral("Ошибка"), QStringLiteral("Невозможно слушать порт, наверное он занят"),
                       QStringLiteral("socket-listen"));
        return false;
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QTcpServer>(server)] {
                if (guard && guard == m_server)
                    acceptPending();
            },
            Qt::QueuedConnection);
    });
    m_state = StateListening;
    return true;
}

void T::closeConnection()
{
    retireDataSocket();
    retireServer();
}

void T::sendAtOnce(QTcpSocket *socket)
{
    // Frames are written whole as they are ready. Without this, a frame written while
    // the one before is still unacknowledged waits for that acknowledgement, which the
    // peer may hold back some 40 ms: an answer would wait that long behind another.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void T::adoptDataSocket(QTcpSocket *socket)
{
    retireDataSocket();
    socket->setParent(this);
    // A peer that sends faster than the handlers keep up is slowed by TCP, not buffered without end.
    socket->setReadBufferSize(1 << 20);
    m_socket = socket;
    m_peerClosed = false;
    connect(socket, &QIODevice::readyRead, this, &T::onReadyRead);
    m_closeAnnounced = false;
    connect(socket, &QAbstractSocket::disconnected, this, &T::notePeerClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        // A reset of an established connection may come without the disconnected notice.
        if (!m_connecting && socket == m_socket && socket->state() == QAbstractSocket::UnconnectedState)
            notePeerClosed();
    });
}

void T::notePeerClosed()
{
    if (m_peerClosed)
        return;
    m_peerClosed = true;
    // Whatever arrived before the close is still delivered, then the close is told.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        scheduleRead();
        return;
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { announcePeerClosed(generation); }, Qt::QueuedConnection);
}

void T::announcePeerClosed(quint64 generation)
{
    // Only for a connection that was announced: a failed connect is connectFailed's.
    if (!isCurrent(generation) || !m_peerClosed || m_closeAnnounced || !m_announced)
        return;
    if (m_socket && m_socket->bytesAvailable() > 0)
        return; // the last read announces it
    m_closeAnnounced = true;
    emit closedByPeer();
}

void T::retireDataSocket()
{
    ++m_generation;
    m_connecting = false;
    m_announced = false;
    m_readScheduled = false;
    m_readPaused = false;
    m_readTimer->stop();
    // What was gathered was accepted: it goes the way of the socket's own queue.
    if (m_socket && !m_gathered.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(m_gathered);
    m_gathered.clear();
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
        // Let the peer have what sendData already accepted, as closing a system socket would.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        QTimer::singleShot(FlushTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
        return;
    }
    socket->abort();
    // Never deleted in place: the caller may be running inside one of its notifications.
    socket->deleteLater();
}

void T::retireServer()
{
    QTcpServer *server = std::exchange(m_server, nullptr);
    if (!server)
        return;
    server->disconnect(this);
    server->close();
    server->deleteLater();
}

void T::setReadingPaused(bool paused)
{
    if (m_readPaused == paused)
        return;
    m_readPaused = paused;
    if (!paused && m_socket && m_socket->bytesAvailable() > 0)
        scheduleRead();
}

void T::onReadyRead()
{
    // The first chunk of a turn is read at once, so a lone message is handled in the turn
    // it woke the loop in; later chunks wait for the read timer, one a turn, as a burst's do.
    const quint64 turn = eventLoopTurn();
    if (turn == m_readTurn || !readWanted()) {
        scheduleRead();
        return;
    }
    m_readTurn = turn;
    m_readScheduled = true;
    m_notifying = m_socket;
    const QPointer<T> self(this);
    readChunk(m_generation);
    if (self)
        m_notifying = nullptr;
}

void T::scheduleRead()
{
    if (!readWanted())
        return;
    m_readScheduled = true;
    m_readTimer->start();
}

void T::readChunk(quint64 generation)
{
    if (!isCurrent(generation) || !m_socket)
        return;
    m_readScheduled = false;
    if (m_readPaused)
        return;
    const QByteArray data = m_socket->read(MaxChunk);
    const QPointer<T> self(this);
    if (!data.isEmpty())
        emit dataArrived(data);
    // The handler may have closed, reconnected or deleted this control.
    if (!self || !isCurrent(generation))
        return;
    if (m_socket->bytesAvailable() > 0)
        scheduleRead(); // the rest comes in further events, one chunk per event-loop turn
    else if (m_peerClosed)
        QMetaObject::invokeMethod(
            this, [this, generation] { announcePeerClosed(generation); }, Qt::QueuedConnection);
}

void T::announceConnected(quint64 generation)
{
    if (!isCurrent(generation) || !m_socket)
        return;
    m_state = StateConnected;
    m_announced = true;
    const QPointer<T> self(this);
    emit connected(m_host, m_port);
    if (!self || !isCurrent(generation))
        return;
    if (m_socket->bytesAvailable() > 0)
        scheduleRead();
    else if (m_peerClosed)
        announcePeerClosed(generation);
}

void T::failConnect(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    retireDataSocket();
    const QPointer<T> self(this);
    if (m_alertMode == 0)
        emit alert(QStringLiteral("Ошибка"),
                   QStringLiteral("Невозможно установить коннект к хосту ") + m_host,
                   QStringLiteral("socket-connect"));
    if (!self)
        return;
    emit connectFailed();
}

void T::acceptPending()
{
    QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    adoptDataSocket(socket);
    sendAtOnce(socket);
    m_remoteIp = socket->peerAddress().toString();
    const quint64 generation = m_generation;
    m_announced = true;
    const QPointer<T> self(this);
    emit accepted(m_remoteIp);
    if (!self || !isCurrent(generation))
        return;
    if (m_socket->bytesAvailable() > 0)
        scheduleRead();
    // More connections may be waiting behind this one; the last accepted one wins.
    if (m_server && m_server->hasPendingConnections())
        QMetaObject::invokeMethod(
            this, [this] { acceptPending(); }, Qt::QueuedConnection);
}

} // namespace Korvane::Socket
