#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTimer;

// The socket control: one asynchronous TCP client connection (or one listening socket
// with its accepted connection) that reports what happens as signals. No protocol
// knowledge, no reconnects, no keep-alives. A plain non-blocking system socket under
// socket notifiers: a message in costs one read, an answer out one send.
//
// Every signal is raised from an event of its own, never from inside a socket's
// notification, but one: the first chunk of data in a turn of the event loop is handed
// over from the socket's read notification, so a lone message is handled in the turn it
// woke the program in. A handler may call connectToHost or closeConnection on this
// control, or deleteLater() or delete it; deleted from inside the notification, it leaves
// the notifier to go once the notification has returned.
class SocketControl : public QObject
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

    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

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
    // Where the latest connectToHost went.
    QString host() const { return m_host; }
    int port() const { return m_port; }
    // Why the latest connection could not be made, for the log; empty when it was made.
    QString failureReason() const { return m_failureReason; }

    // The peer closed the connection (or it broke). closedByPeer is raised once for it,
    // after every byte that arrived before the close has gone out in dataArrived.
    bool peerClosed() const { return m_peerClosed; }
    // While paused no dataArrived is raised; the bytes wait in the socket, and once its
    // buffer is full TCP slows the peer down. Resuming delivers what waited.
    void setReadingPaused(bool paused);
    bool readingPaused() const { return m_readPaused; }

    // The owner's one reader of the bytes, called without a signal's hop before
    // dataArrived's listeners (a session connection is read on every message's road).
    using DataReader = std::function<void(const QByteArray &data)>;
    void setDataReader(DataReader reader) { m_dataReader = std::move(reader); }

    // The port a successful listen took (useful with port 0).
    quint16 listeningPort() const;
    // The system socket of the data connection, -1 without one.
    int socketDescriptor() const { return m_fd; }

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
    // Closes the data connection (letting what was accepted still go) and bumps the generation.
    void retireDataSocket();
    // Drops the data socket and its buffers, nothing else.
    void releaseSocket();
    void retireServer();
    // Takes fd as the data connection, its notifiers off.
    void adoptDataSocket(int fd);
    void startConnect(const QList<quint32> &addresses);
    void connectNext();
    void onConnectDone();
    void onListenReadable();
    void onReadable();
    void onWritable();
    // Reads once from the system into the input; false once the connection is gone.
    bool readSome();
    // The read notification is on while data is wanted and none read waits to be handed over.
    void updateReadNotifier();
    // Data may be handed over: announced, not paused, no read already on its way.
    bool readWanted() const { return m_announced && !m_readScheduled && !m_readPaused && m_fd >= 0; }
    void scheduleRead();
    void readChunk(quint64 generation);
    // Hands data to the system, keeping what it does not take for the write notification;
    // false once the connection is broken.
    bool sendOrQueue(QByteArrayView data);
    // Sends what the turn gathered.
    void sendGathered();
    void announceConnected(quint64 generation);
    void queueFailConnect();
    void failConnect(quint64 generation);
    void acceptPending();
    void notePeerClosed();
    void announcePeerClosed(quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    int m_fd = -1; // the data connection
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Reads go one chunk per timer turn, not by posted events: posted events queued from
    // inside a posted event run before any timer, so a busy connection would hold back
    // every answer timer until its data ran out.
    QTimer *m_readTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    int m_listenFd = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    bool m_inNotification = false; // a read notification is handing data over now
    // Bumped whenever the data connection is replaced or closed, so events queued for
    // an earlier connection are dropped.
    quint64 m_generation = 0;
    int m_lookupId = -1;
    QList<quint32> m_addresses; // IPv4 addresses still to try, host order
    DataReader m_dataReader;
    QByteArray m_input; // read from the system, not handed over yet
    qsizetype m_inputPos = 0;
    QByteArray m_output; // accepted by sendData, not yet taken by the system
    qsizetype m_outputPos = 0;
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
    QString m_failureReason;
    int m_alertMode = 0;
    int m_state = StateConnecting;
    QString m_remoteIp;
};
