#include "session/socketcontrol.h"

#include "core/eventloopturn.h"
#include "core/timescale.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A closed connection still gets this long to hand its queued bytes to the peer.
constexpr int FlushTimeoutMs = 30000;
// A host that does not answer at all is given up on after this long (or the next of its
// addresses is tried), not after the system's minutes of retries.
constexpr int ConnectTimeoutMs = 30000;
// What one read takes from the system at most: a burst comes in a few calls, and is
// handed over MaxChunk at a time.
constexpr qsizetype ReadSize = 65536;
// A read up to this size is copied out of the thread's buffer.
constexpr qsizetype SmallRead = 4096;

bool isPort(int port)
{
    return port >= 0 && port <= 0xFFFF;
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Sends what the system takes at once; the bytes it took, -1 once the connection is broken.
qsizetype sendSome(int fd, QByteArrayView data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL: a peer gone away is an error to handle here, not a SIGPIPE.
        const ssize_t done =
            ::send(fd, data.data() + sent, size_t(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent += done;
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && wouldBlock(errno))
            break;
        return -1;
    }
    return sent;
}

// Closes a connection so the peer gets what was sent before: bytes left unread would make
// the system reset the connection and drop what still waits to go out.
void closeSocket(int fd)
{
    char scrap[4096];
    for (int i = 0; i < 64; ++i) {
        const ssize_t got = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
    }
    ::close(fd);
}

void setLowDelay(int fd)
{
    // Frames are written whole as they are ready. Without this, a frame written while
    // the one before is still unacknowledged waits for that acknowledgement, which the
    // peer may hold back some 40 ms: an answer would wait that long behind another.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A retired connection that still has bytes the system has not taken: it sends them as
// the socket takes them, then closes; a peer that takes nothing gets FlushTimeoutMs.
class Lingering : public QObject
{
public:
    Lingering(int fd, QByteArray rest, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_rest(std::move(rest))
        , m_writable(new QSocketNotifier(fd, QSocketNotifier::Write, this))
    {
        connect(m_writable, &QSocketNotifier::activated, this, &Lingering::sendRest);
        QTimer::singleShot(TimeScale::machineMs(FlushTimeoutMs), this, &Lingering::finish);
    }

    ~Lingering() override
    {
        delete m_writable;
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void sendRest()
    {
        const qsizetype sent = sendSome(m_fd, QByteArrayView(m_rest).sliced(m_pos));
        if (sent >= 0)
            m_pos += sent;
        if (sent < 0 || m_pos == m_rest.size())
            finish();
    }

    void finish()
    {
        if (m_fd < 0)
            return;
        m_writable->setEnabled(false);
        closeSocket(std::exchange(m_fd, -1));
        deleteLater();
    }

    int m_fd;
    QByteArray m_rest;
    qsizetype m_pos = 0;
    QSocketNotifier *m_writable;
};

// Disables a notifier and lets it go once control is back in the event loop: the caller
// may be running inside its notification.
void retireNotifier(QSocketNotifier *&notifier, QObject *owner)
{
    QSocketNotifier *n = std::exchange(notifier, nullptr);
    if (!n)
        return;
    n->setEnabled(false);
    n->disconnect(owner);
    n->setParent(nullptr);
    n->deleteLater();
}

// Why a connection could not be made, as the connection log says it.
QString connectErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("соединение отвергнуто, сервер не слушает этот порт");
    case ETIMEDOUT:
        return QStringLiteral("сервер не ответил на соединение");
    case EHOSTUNREACH:
        return QStringLiteral("узел недоступен");
    case ENETUNREACH:
        return QStringLiteral("сеть недоступна");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

SocketControl::SocketControl(QObject *parent)
    : QObject(parent)
    , m_readTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(TimeScale::machineMs(ConnectTimeoutMs));
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        m_failureReason = connectErrorText(ETIMEDOUT);
        releaseSocket();
        connectNext();
    });
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this, [this] { readChunk(m_generation); });
}

SocketControl::~SocketControl()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    // Deleted by a handler of data read inside the read notification, which goes on once
    // we are gone: that notifier goes once it has returned; the connection closes now.
    if (m_inNotification)
        retireNotifier(m_readNotifier, this);
    delete std::exchange(m_readNotifier, nullptr);
    delete std::exchange(m_writeNotifier, nullptr);
    delete std::exchange(m_listenNotifier, nullptr);
    if (m_fd >= 0)
        closeSocket(m_fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString SocketControl::localName() const
{
    return QHostInfo::localHostName();
}

QString SocketControl::localIp() const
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

quint16 SocketControl::listeningPort() const
{
    if (m_listenFd < 0)
        return 0;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

void SocketControl::connectToHost(const QString &host, int port)
{
    m_host = host;
    m_port = port;
    m_state = StateConnecting;
    retireDataSocket();
    m_peerClosed = false;
    m_connecting = true;
    m_failureReason.clear();

    if (!isPort(port) || host.isEmpty()) {
        m_failureReason = QStringLiteral("неверный адрес или порт");
        queueFailConnect();
        return;
    }
    QHostAddress address;
    if (address.setAddress(host)) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol) {
            m_failureReason = QStringLiteral("адрес не IPv4");
            queueFailConnect(); // IPv4 only
            return;
        }
        startConnect({address.toIPv4Address()});
        return;
    }
    // A name is looked up without blocking the loop, then connected to.
    const quint64 generation = m_generation;
    m_lookupId = QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo &info) {
        if (!isCurrent(generation))
            return;
        m_lookupId = -1;
        QList<quint32> addresses;
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress &a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    addresses.append(a.toIPv4Address());
            }
        }
        if (addresses.isEmpty())
            m_failureReason = QStringLiteral("имя не найдено (%1)").arg(info.errorString());
        startConnect(addresses);
    });
}

void SocketControl::startConnect(const QList<quint32> &addresses)
{
    m_addresses = addresses;
    connectNext();
}

void SocketControl::connectNext()
{
    // Each address in turn, as long as the ones before it refuse.
    while (!m_addresses.isEmpty()) {
        const quint32 ip = m_addresses.takeFirst();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_failureReason = connectErrorText(errno);
            break;
        }
        setLowDelay(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_port));
        address.sin_addr.s_addr = htonl(ip);
        int result;
        do {
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        } while (result != 0 && errno == EINTR);
        if (result != 0 && errno != EINPROGRESS)
            m_failureReason = connectErrorText(errno);
        if (result == 0 || errno == EINPROGRESS) {
            // The write notification tells when the connection is made or refused; the
            // result is never raised from inside connectToHost.
            adoptDataSocket(fd);
            m_writeNotifier->setEnabled(true);
            m_connectTimer->start();
            return;
        }
        ::close(fd);
    }
    queueFailConnect();
}

void SocketControl::onConnectDone()
{
    m_connectTimer->stop();
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        m_failureReason = connectErrorText(error);
        releaseSocket();
        connectNext();
        return;
    }
    m_connecting = false;
    m_writeNotifier->setEnabled(false);
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { announceConnected(generation); }, Qt::QueuedConnection);
}

bool SocketControl::sendData(const QByteArray &data)
{
    if (data.isEmpty() || !canSend())
        return false;
    const quint64 turn = eventLoopTurn();
    if (!m_gathered.isEmpty()) {
        // Later frames of a turn wait behind the earlier ones, in order.
        m_gathered += data;
    } else if (m_outputPos < m_output.size()) {
        // The system took only part of what went before: the rest waits for the socket.
        m_output += data;
    } else if (turn != m_sentTurn) {
        // The first frame of a turn goes to the system now, straight from here: a lone
        // answer then costs one call and no further wake-up of the event loop.
        m_sentTurn = turn;
        if (!sendOrQueue(data))
            return false;
    } else {
        // Later frames of the same turn are gathered and leave together in one call once
        // the turn's handlers have run, before the loop waits again.
        m_gathered = data;
        callAtTurnEnd(this, [this] { sendGathered(); });
    }
    m_state = StateSent;
    return true;
}

bool SocketControl::canSend() const
{
    return m_fd >= 0 && m_announced && !m_connecting && !m_peerClosed;
}

void SocketControl::sendGathered()
{
    const QByteArray data = std::exchange(m_gathered, {});
    if (data.isEmpty() || m_fd < 0 || m_peerClosed)
        return;
    if (m_outputPos < m_output.size())
        m_output += data;
    else
        sendOrQueue(data);
}

bool SocketControl::sendOrQueue(QByteArrayView data)
{
    const qsizetype sent = sendSome(m_fd, data);
    if (sent < 0) {
        notePeerClosed();
        return false;
    }
    if (sent < data.size()) {
        // The socket's buffer is full: the rest goes as it takes more, so a frame is never cut.
        m_output = data.sliced(sent).toByteArray();
        m_outputPos = 0;
        m_writeNotifier->setEnabled(true);
    }
    return true;
}

void SocketControl::onWritable()
{
    if (m_connecting) {
        onConnectDone();
        return;
    }
    const qsizetype sent = sendSome(m_fd, QByteArrayView(m_output).sliced(m_outputPos));
    if (sent < 0) {
        notePeerClosed();
        return;
    }
    m_outputPos += sent;
    if (m_outputPos == m_output.size()) {
        m_output.clear();
        m_outputPos = 0;
        m_writeNotifier->setEnabled(false);
    }
}

bool SocketControl::listen(int port)
{
    retireDataSocket();
    retireServer();

    int fd = isPort(port) ? ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (m_alertMode == 0)
            emit alert(QStringLiteral("Ошибка"), QStringLiteral("Невозможно слушать порт, наверное он занят"),
                       QStringLiteral("socket-listen"));
        return false;
    }
    m_listenFd = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &SocketControl::onListenReadable);
    m_state = StateListening;
    return true;
}

void SocketControl::onListenReadable()
{
    // Accepted from an event of its own; the notifier rests until then.
    m_listenNotifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<QSocketNotifier>(m_listenNotifier)] {
            if (guard && guard == m_listenNotifier)
                acceptPending();
        },
        Qt::QueuedConnection);
}

void SocketControl::closeConnection()
{
    retireDataSocket();
    retireServer();
}

void SocketControl::adoptDataSocket(int fd)
{
    m_fd = fd;
    // Made off, so none is registered only to be dropped again: with some event loops each
    // change of the watched set costs a wake-up.
    m_readNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
    m_readNotifier->setSocket(fd);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SocketControl::onReadable);
    m_writeNotifier = new QSocketNotifier(QSocketNotifier::Write, this);
    m_writeNotifier->setSocket(fd);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SocketControl::onWritable);
}

void SocketControl::notePeerClosed()
{
    if (m_peerClosed)
        return;
    m_peerClosed = true;
    // Nothing more goes either way; whatever arrived before the close is still
    // delivered, then the close is told.
    m_output.clear();
    m_outputPos = 0;
    m_gathered.clear();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_inputPos < m_input.size()) {
        scheduleRead();
        return;
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { announcePeerClosed(generation); }, Qt::QueuedConnection);
}

void SocketControl::announcePeerClosed(quint64 generation)
{
    // Only for a connection that was announced: a failed connect is connectFailed's.
    if (!isCurrent(generation) || !m_peerClosed || m_closeAnnounced || !m_announced)
        return;
    if (m_inputPos < m_input.size())
        return; // the last read announces it
    m_closeAnnounced = true;
    emit closedByPeer();
}

void SocketControl::releaseSocket()
{
    retireNotifier(m_readNotifier, this);
    retireNotifier(m_writeNotifier, this);
    const int fd = std::exchange(m_fd, -1);
    // What sendData accepted still goes to the peer, as closing a system socket would
    // let it have what the system had taken.
    QByteArray rest;
    if (fd >= 0 && !m_connecting && !m_peerClosed)
        rest = QByteArrayView(m_output).sliced(m_outputPos).toByteArray() + m_gathered;
    m_output.clear();
    m_outputPos = 0;
    m_gathered.clear();
    m_input.clear();
    m_inputPos = 0;
    if (fd < 0)
        return;
    if (rest.isEmpty())
        closeSocket(fd);
    else
        new Lingering(fd, std::move(rest), this);
}

void SocketControl::retireDataSocket()
{
    ++m_generation;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookupId, -1));
    m_addresses.clear();
    m_readTimer->stop();
    m_connectTimer->stop();
    m_readScheduled = false;
    m_readPaused = false;
    m_announced = false;
    releaseSocket();
    m_connecting = false;
    m_closeAnnounced = false;
}

void SocketControl::retireServer()
{
    retireNotifier(m_listenNotifier, this);
    if (m_listenFd >= 0)
        ::close(std::exchange(m_listenFd, -1));
}

void SocketControl::setReadingPaused(bool paused)
{
    if (m_readPaused == paused)
        return;
    m_readPaused = paused;
    if (!paused && m_inputPos < m_input.size())
        scheduleRead();
    else
        updateReadNotifier();
}

void SocketControl::updateReadNotifier()
{
    if (!m_readNotifier)
        return;
    // Bytes wait in the system while nothing is wanted: once its buffer is full, TCP
    // slows the peer down. Left as it is when nothing changed, as for a lone message.
    m_readNotifier->setEnabled(m_announced && !m_readPaused && !m_peerClosed && m_inputPos == m_input.size());
}

bool SocketControl::readSome()
{
    m_input.clear();
    m_inputPos = 0;
    // One buffer for every connection of the thread, kept between reads: a message's few
    // hundred bytes are copied out of it, so a read costs no allocation of its full size.
    // A large read takes the buffer along and the next read makes another.
    thread_local QByteArray buffer;
    if (buffer.size() != ReadSize)
        buffer = QByteArray(ReadSize, Qt::Uninitialized);
    ssize_t got;
    do {
        got = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        if (got <= SmallRead) {
            m_input = QByteArray(buffer.constData(), got);
        } else {
            buffer.truncate(got);
            m_input = std::exchange(buffer, {});
        }
        return true;
    }
    if (got < 0 && wouldBlock(errno))
        return true;
    // The end of the stream, or a reset: the connection is over.
    notePeerClosed();
    return false;
}

void SocketControl::onReadable()
{
    // One read a wake: a lone message takes one call. While part of what was read waits
    // to be handed over the notifier rests, so TCP slows a peer the handlers cannot keep
    // up with.
    if (m_inputPos < m_input.size() || !readSome())
        return;
    if (m_inputPos == m_input.size())
        return; // nothing there after all
    // The first chunk of a turn is handed over at once, so a lone message is handled in the
    // turn it woke the loop in; later chunks wait for the read timer, one a turn.
    const quint64 turn = eventLoopTurn();
    if (turn == m_readTurn || !readWanted()) {
        scheduleRead();
        updateReadNotifier();
        return;
    }
    m_readTurn = turn;
    m_readScheduled = true;
    m_inNotification = true;
    const QPointer<SocketControl> self(this);
    readChunk(m_generation);
    if (self)
        m_inNotification = false;
}

void SocketControl::scheduleRead()
{
    if (!readWanted())
        return;
    m_readScheduled = true;
    m_readTimer->start();
}

void SocketControl::readChunk(quint64 generation)
{
    if (!isCurrent(generation) || m_fd < 0)
        return;
    m_readScheduled = false;
    if (m_readPaused)
        return;
    QByteArray data;
    if (m_inputPos == 0 && m_input.size() <= MaxChunk) {
        data = std::exchange(m_input, {});
    } else {
        const qsizetype size = qMin(MaxChunk, m_input.size() - m_inputPos);
        data = m_input.sliced(m_inputPos, size);
        m_inputPos += size;
        if (m_inputPos == m_input.size()) {
            m_input.clear();
            m_inputPos = 0;
        }
    }
    const QPointer<SocketControl> self(this);
    if (!data.isEmpty()) {
        if (m_dataReader) {
            const DataReader reader = m_dataReader; // it may set another reader
            reader(data);
            if (!self)
                return;
        }
        emit dataArrived(data);
    }
    // The handler may have closed, reconnected or deleted this control.
    if (!self || !isCurrent(generation))
        return;
    if (m_inputPos < m_input.size())
        scheduleRead(); // the rest comes in further events, one chunk per event-loop turn
    else if (m_peerClosed)
        QMetaObject::invokeMethod(
            this, [this, generation] { announcePeerClosed(generation); }, Qt::QueuedConnection);
    updateReadNotifier();
}

void SocketControl::announceConnected(quint64 generation)
{
    if (!isCurrent(generation) || m_fd < 0)
        return;
    m_state = StateConnected;
    m_announced = true;
    const QPointer<SocketControl> self(this);
    emit connected(m_host, m_port);
    if (!self || !isCurrent(generation))
        return;
    updateReadNotifier();
}

void SocketControl::queueFailConnect()
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { failConnect(generation); }, Qt::QueuedConnection);
}

void SocketControl::failConnect(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    retireDataSocket();
    const QPointer<SocketControl> self(this);
    if (m_alertMode == 0)
        emit alert(QStringLiteral("Ошибка"),
                   QStringLiteral("Невозможно установить коннект к хосту ") + m_host,
                   QStringLiteral("socket-connect"));
    if (!self)
        return;
    emit connectFailed();
}

void SocketControl::acceptPending()
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int fd;
    do {
        fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&address), &size,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_listenNotifier->setEnabled(true);
        return;
    }
    retireDataSocket();
    adoptDataSocket(fd);
    setLowDelay(fd);
    m_peerClosed = false;
    m_remoteIp = QHostAddress(ntohl(address.sin_addr.s_addr)).toString();
    const quint64 generation = m_generation;
    m_announced = true;
    const QPointer<SocketControl> self(this);
    emit accepted(m_remoteIp);
    if (!self)
        return;
    // More connections may be waiting behind this one; the last accepted one wins.
    if (m_listenNotifier)
        m_listenNotifier->setEnabled(true);
    if (isCurrent(generation))
        updateReadNotifier();
}
