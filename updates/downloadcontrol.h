#pragma once

#include <QObject>
#include <QString>

#include <map>

#include <QByteArray>

class HttpGet;
class QNetworkAccessManager;

// The download control: fetches files from the web in the background and puts each
// under its destination. The destination is replaced atomically through the storage
// layer (made durable off the event loop), and only by a complete 2xx transfer; a
// failed download leaves the old file as it was.
class DownloadControl : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;

    // network is not owned; nullptr makes one of its own.
    explicit DownloadControl(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~DownloadControl() override;

    // Starts fetching address (an http or https address) into the file destination
    // (a file-system path). An empty wantedId gets an identifier of its own. Returns the
    // download's identifier; empty when nothing started (an identifier still pending,
    // an unusable address or a destination that cannot be written).
    QString download(const QString &address, const QString &destination, const QString &wantedId = QString());
    // Ends a pending download, which then fails; an unknown identifier does nothing.
    void cancelDownload(const QString &id);

    bool isPending(const QString &id) const { return m_pending.count(id) != 0; }
    int pendingCount() const { return int(m_pending.size()); }
    void setTimeout(int ms) { m_timeoutMs = ms; }

Q_SIGNALS:
    void progress(const QString &id, qint64 receivedBytes, qint64 totalBytes);
    // The file stands under its destination.
    void completed(const QString &id, qint64 bytes);
    void failed(const QString &id, const QString &reason);

private:
    struct Pending
    {
        HttpGet *get = nullptr; // a child of this control
        QString destination;
        QByteArray body; // at most MaxBytes: the get ends a longer one
    };

    void finish(const QString &id, bool ok, const QString &error);

    QNetworkAccessManager *m_network = nullptr;
    std::map<QString, Pending> m_pending;
    quint64 m_nextId = 1;
    int m_timeoutMs;
};
