#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTimer;
class QTcpSocket;

namespace Korvane::Socket {

// The socket control: one asynchronous TCP client connection (or one listening socket
// with its accepted connection) that reports what happens as signals. No protocol
// knowledge, no reconnects, no keep-alives.
//
// Every signal is raised from an event of its own, never from inside a socket's
// notification, but one: the first chunk of data in a turn of the event loop is handed
// over from the socket's readyRead, so a lone message is handled in the turn it woke the
// program in. A handler may call connectToHost or closeConnection on this control, or
// deleteLater() or delete it; deleted from inside the notification, it leaves the socket
// to go once the notification has returned.
class T : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int alertMode READ alertMode WRITE setAlertMode)
    Q_PROPERTY(QString localIp READ localIp)
    Q_PROPERTY(QString localName READ localName)
    Q_PROPERTY(int state READ state)
    Q_PROPERTY(QString remoteIp READ remoteIp)

public:
    // Values of state.
    enum : int { StateConnecting = 0, StateConnected = 1, StateSent = 3, StateListening = 5 };
    // The most one dataArrived carries.
    static constexpr qint64 MaxChunk = 16384;

    explicit T(QObject *parent = nullptr);
    ~T() override;

    // Drops whatever was open, without any signal, and starts a new IPv4 connection
    // to a name or a dotted address; connected or connectFailed follows.
    void connectToHost(const QString &host, int port);
    // Queues every byte for sending; false for empty data, or before connected (or
    // accepted) was raised, or once the connection is gone. The first data of a turn of
    // the event loop goes to the system at once; what follows in the same turn leaves
    // together, in one call, once the turn's handlers have run.
    bool sendData(const QByteArray &data);
    // Whether sendData would take data now.
    bool canSend() const;
    // Listens on all IPv4 addresses; each accepted connection replaces the data connection.
    bool listen(int port);
    // Closes everything; no signal, state unchanged. Bytes already queued are still sent.
    void closeConnection();

    int alertMode() const { return m_alertMode; }
    void setAlertMode(int mode) { m_alertMode = mode; }
    QString localIp() const;
    QString localName() const;
    int state() const { return m_state; }
    QString remoteIp() const { return m_remoteIp; }

    // The peer closed the connection (or it broke). closedByPeer is raised once for it,
    // after every byte that arrived before the close has gone out in dataArrived.
    bool peerClosed() const { return m_peerClosed; }
    // While paused no dataArrived is raised; the bytes wait in the socket, and once its
    // buffer is full TCP slows the peer down. Resuming delivers what waited.
    void setReadingPaused(bool paused);
    bool readingPaused() const { return m_readPaused; }

    // The port a successful listen took (useful with port 0).
    quint16 listeningPort() const;

signals:
    void dataArrived(const QByteArray &data);
    void accepted(const QString &remoteIp);
    void connected(const QString &host, int port);
    void connectFailed();
    // An error box for the user (alertMode 0 only); the window side shows it, critical,
    // with key as its reminder key.
    void alert(const QString &title, const QString &text, const QString &key);
    // An established connection ended from the other side; not raised for closeConnection
    // or connectToHost, which end the old connection without any signal.
    void closedByPeer();

private:
    static void sendAtOnce(QTcpSocket *socket);
    void adoptDataSocket(QTcpSocket *socket);
    void retireDataSocket();
    void retireServer();
    void onReadyRead();
    // Data may be handed over: announced, not paused, no read already on its way.
    bool readWanted() const { return m_announced && !m_readScheduled && !m_readPaused && m_socket; }
    void scheduleRead();
    void readChunk(quint64 generation);
    // Sends what the system takes at once; the bytes it took.
    qsizetype sendNow(QByteArrayView data);
    // Sends what the turn gathered.
    void sendGathered();
    void announceConnected(quint64 generation);
    void failConnect(quint64 generation);
    void acceptPending();
    void notePeerClosed();
    void announcePeerClosed(quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    QTcpSocket *m_socket = nullptr; // the data connection
    // Reads go one chunk per timer turn, not by posted events: posted events queued from
    // inside a posted event run before any timer, so a busy connection would hold back
    // every answer timer until its data ran out.
    QTimer *m_readTimer = nullptr;
    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_notifying; // the socket whose readyRead is handing data over now
    // Bumped whenever the data connection is replaced or closed, so events queued for
    // an earlier connection are dropped.
    quint64 m_generation = 0;
    quint64 m_sentTurn = 0; // the event-loop turn whose first frame left at once
    QByteArray m_gathered;  // the later frames of that turn, sent together at its end
    quint64 m_readTurn = 0; // the event-loop turn whose first chunk was read at once
    bool m_connecting = false;
    bool m_announced = false; // connected or accepted raised: reads may be delivered
    bool m_readScheduled = false;
    bool m_readPaused = false;
    bool m_peerClosed = false;
    bool m_closeAnnounced = false;
    QString m_host;
    int m_port = 0;
    int m_alertMode = 0;
    int m_state = StateConnecting;
    QString m_remoteIp;
};

} // namespace Korvane::Socket

// The socket control keeps its short name T inside its namespace, where no template
// parameter shadows it; everywhere else it goes by this one.
using SocketControl = Korvane::Socket::T;
