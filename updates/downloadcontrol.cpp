/*
 * Fetches an http or https address into memory through an HttpGet and, when the transfer succeeds,
 * writes the gathered bytes to the destination through TextFile. Each download is kept in
 * m_pending under its identifier from download() until finish(), which the get's finished signal
 * calls. finish() removes the entry, schedules the get's deletion and emits completed or failed.
 * Progress is forwarded as it comes, tagged with the identifier.
 */
#include "updates/downloadcontrol.h"

#include "engine/httpget.h"
#include "engine/webaddresses.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QUrl>

DownloadControl::DownloadControl(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_timeoutMs(WebAddresses::TimeoutMs)
{}

DownloadControl::~DownloadControl()
{
    // Pending downloads must not call back into a half-destroyed control; a destroyed
    // get reports nothing, and a file never committed leaves its destination alone.
    for (auto &[id, pending] : m_pending)
        delete pending.get;
}

QString DownloadControl::download(const QString &address, const QString &destination, const QString &wantedId)
{
    // Without a wanted identifier the counter names it, as download-1, download-2 and so on; an
    // identifier already pending, given or made, refuses the download.
    const QString id = wantedId.isEmpty() ? QStringLiteral("download-%1").arg(m_nextId++) : wantedId;
    const QUrl url(address, QUrl::StrictMode);
    if (isPending(id) || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        destination.isEmpty())
        return QString();

    // The destination's folder is created when missing and must be writable, so a bad destination
    // fails here rather than after the whole transfer.
    const QFileInfo folder(QFileInfo(destination).absolutePath());
    if (!QDir().mkpath(folder.absoluteFilePath()) || !folder.isWritable())
        return QString();

    auto *get =
        new HttpGet(*m_network, url, HttpGet::Limits{.timeoutMs = m_timeoutMs, .maxBytes = MaxBytes}, this);
    // std::map nodes do not move when others are added, so the sink's reference to this body stays
    // valid until finish() erases the entry.
    Pending &pending = m_pending.emplace(id, Pending{get, destination, {}}).first->second;
    // The body is gathered as it arrives (the get bounds it) and written whole at the end.
    get->setSink([&body = pending.body](const QByteArray &piece) {
        body += piece;
        return true;
    });
    connect(get, &HttpGet::progressed, this,
            [this, id](qint64 received, qint64 total) { Q_EMIT progress(id, received, total); });
    connect(get, &HttpGet::finished, this,
            [this, id](const HttpGet::Result &result) { finish(id, result.ok(), result.errorText); });
    get->start();
    return id;
}

void DownloadControl::cancelDownload(const QString &id)
{
    const auto it = m_pending.find(id);
    if (it != m_pending.end())
        it->second.get->cancel();
}

void DownloadControl::finish(const QString &id, bool ok, const QString &error)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // The entry is moved out before erasing it, since erase destroys it; the get is deleted later
    // because finish() runs inside its finished signal.
    const Pending pending = std::move(it->second);
    m_pending.erase(it);
    pending.get->deleteLater();

    // A write failure turns a good transfer into failed with the storage layer's error; bytes is
    // the body's size, reported on completion.
    QString reason = ok ? QString() : error;
    const qint64 bytes = pending.body.size();
    if (reason.isEmpty()) {
        const TextFile::Result written =
            TextFile::writeBytes(TextFile::Absolute{pending.destination}, pending.body);
        if (!written.ok)
            reason = written.error;
    }
    if (reason.isEmpty())
        Q_EMIT completed(id, bytes);
    else
        Q_EMIT failed(id, reason);
}
