/*
 * Runs one GET through a QNetworkAccessManager, with its own redirect handling, a byte cap and two
 * single-shot timers. start() checks the address and sends. m_queueLimit watches until the socket
 * starts connecting or the request is sent; startClock() then swaps it for m_deadline, which also
 * covers every later redirect. The reply's signals feed onMetaData(), onReadyRead() and
 * onReplyFinished(). These either follow a 3xx through followRedirect() and send() again, or end
 * in finish(), whose m_done flag lets exactly one finished() signal out after the reply is
 * detached.
 */
#include "engine/httpget.h"

#include "core/softassert.h"
#include "core/timescale.h"
#include "engine/webaddresses.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <limits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

namespace {

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// A missing reply, or one with no status yet (such as a failed connection), gives 0, which
// isSuccess() rejects.
int statusOf(const QNetworkReply *reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

} // namespace

HttpGet::HttpGet(QNetworkAccessManager &network, const QUrl &url, Limits limits, QObject *parent)
    : QObject(parent)
    , m_network(&network)
    , m_url(url)
    , m_limits(limits)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(Error::Timeout, QStringLiteral("no complete answer within %1 ms").arg(m_limits.timeoutMs));
    });
    m_queueLimit.setSingleShot(true);
    connect(&m_queueLimit, &QTimer::timeout, this, [this] {
        fail(Error::Timeout, QStringLiteral("not sent within %1 ms").arg(m_queueLimit.interval()));
    });
}

HttpGet::~HttpGet()
{
    // A destroyed get reports nothing; its reply must not call back.
    m_done = true;
    detachReply();
}

QString HttpGet::describe(Error error)
{
    switch (error) {
    case Error::None:
        return QString();
    case Error::BadAddress:
        return QStringLiteral("not an http or https address");
    case Error::Timeout:
        return QStringLiteral("timed out");
    case Error::TooLarge:
        return QStringLiteral("the answer is too large");
    case Error::Redirects:
        return QStringLiteral("too many or unsafe redirects");
    case Error::Status:
        return QStringLiteral("the server refused the request");
    case Error::Network:
        return QStringLiteral("network error");
    case Error::Sink:
        return QStringLiteral("the answer could not be stored");
    case Error::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QString();
}

void HttpGet::start()
{
    KORVANE_ASSERT(!m_started, return );
    m_started = true;

    const bool httpAddress =
        m_url.isValid() && !m_url.host().isEmpty() &&
        (m_url.scheme() == QLatin1String("http") || m_url.scheme() == QLatin1String("https"));
    // A valid http(s) address whose manager has already been destroyed fails as Network; any other
    // address fails as BadAddress.
    if (!httpAddress || !m_network) {
        // The result always comes after start() has returned, as a network answer would.
        const Error error = httpAddress ? Error::Network : Error::BadAddress;
        QTimer::singleShot(0, this, [this, error] { fail(error); });
        return;
    }

    send(m_url);
    // The queue limit is QueueWaitFactor time-outs from start(): with the default 15000 ms that is
    // 60000 ms. A negative time-out counts as 0, which makes both limits zero.
    const qint64 queueWait = qint64(qMax(0, m_limits.timeoutMs)) * QueueWaitFactor;
    m_queueLimit.start(TimeScale::machineMs(queueWait));
}

void HttpGet::send(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Redirects are followed here, each looked at first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 tells when each request goes out, which starts its clock.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    m_current = url;
    // The clock runs from the send: a request queued behind others to its host is not late.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &HttpGet::startClock);
    connect(reply, &QNetworkReply::requestSent, this, &HttpGet::startClock);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpGet::onMetaData);
    connect(reply, &QIODevice::readyRead, this, &HttpGet::onReadyRead);
    // Progress is reported only for a 2xx status and only up to the cap, so an error page or an
    // oversized body never shows as progress.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_done && isSuccess(statusOf(m_reply)) && received <= m_limits.maxBytes)
            Q_EMIT progressed(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, &HttpGet::onReplyFinished);
    // The network manager took its replies with it.
    connect(reply, &QObject::destroyed, this, [this] {
        // detachReply() disconnects a reply before deleting it, so this runs only for a reply
        // destroyed from outside. The failure is posted, and it does nothing if the get has ended
        // by then.
        QTimer::singleShot(0, this,
                           [this] { fail(Error::Network, QStringLiteral("the network access ended")); });
    });
}

void HttpGet::startClock()
{
    // Redirects and slow servers alike count against one time-out for the whole load.
    if (m_done || m_deadline.isActive())
        return;
    // Reached once per load: whichever of socketStartedConnecting and requestSent comes first
    // starts the clock. Later calls, from the same reply or a redirect's, leave it running.
    m_queueLimit.stop();
    m_deadline.start(TimeScale::machineMs(qMax(0, m_limits.timeoutMs)));
}

bool HttpGet::followRedirect()
{
    const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        return false;
    const QUrl next = m_current.resolved(target);
    // The counter rises before the check, so with maxRedirects 10 the tenth redirect is followed
    // and the eleventh fails; a negative limit allows none.
    if (++m_redirects > qMax(0, m_limits.maxRedirects)) {
        fail(Error::Redirects, QStringLiteral("more than %1 redirects").arg(m_limits.maxRedirects));
        return true;
    }
    // The operator's list is read only for a redirect that leaves the address's own host.
    const auto listed = [] {
        return Addresses::value(WebAddresses::RedirectHosts)
            .value_or(QString())
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    // Each hop is judged against m_url, the address first asked for, not against the previous hop.
    // The empty list tries the own-host rule first, so the settings file is read only when that
    // rule fails.
    if (!redirectAllowed(m_url, next, {}) && !redirectAllowed(m_url, next, listed())) {
        qCWarning(lcWeb).noquote() << "refused a redirect of" << m_url.toString(QUrl::RemoveUserInfo) << "to"
                                   << next.toString(QUrl::RemoveUserInfo);
        fail(Error::Redirects,
             QStringLiteral("a redirect to %1 refused").arg(next.toString(QUrl::RemoveUserInfo)));
        return true;
    }
    detachReply();
    send(next);
    return true;
}

bool HttpGet::isLocalHost(const QString &host)
{
    const QString name = host.toLower();
    // An empty host counts as local, as do localhost and any name under it.
    if (name.isEmpty() || name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    // A name that is not a literal address is not resolved here and counts as not local.
    if (!address.setAddress(name))
        return false;
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    if (mapped)
        address = v4;
    if (address.isLoopback() || address.isLinkLocal() || address.isNull() ||
        address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
        address.isUniqueLocalUnicast() || address.isSiteLocal() || address.isBroadcast() ||
        address.isMulticast())
        return true;
    static const char *const LocalNets[] = {
        "0.0.0.0/8",      "10.0.0.0/8",    "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
        "192.168.0.0/16", "198.18.0.0/15", "fc00::/7",      "fe80::/10",   "::1/128"};
    for (const char *net : LocalNets) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(net))))
            return true;
    }
    return false;
}

bool HttpGet::redirectAllowed(const QUrl &origin, const QUrl &target, const QStringList &listed)
{
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // Never less safe than the address asked for.
    if (origin.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return false;
    const auto portOf = [](const QUrl &url) {
        return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    };
    const QString host = target.host().toLower();
    const bool sameHost = host == origin.host().toLower();
    // The same place, or the same host moved to https.
    if (sameHost && (portOf(target) == portOf(origin) ||
                     (scheme == QLatin1String("https") && target.port(443) == 443 && origin.port(80) == 80)))
        return true;
    bool isListed = false;
    for (const QString &entry : listed) {
        const QUrl listedUrl(QStringLiteral("http://") + entry.trimmed());
        if (listedUrl.host().toLower() == host &&
            (listedUrl.port() < 0 || listedUrl.port() == portOf(target)))
            isListed = true;
    }
    if (!isListed)
        return false;
    // The operator's own machine and network only where he asked for one of them himself.
    return !isLocalHost(host) || isLocalHost(origin.host());
}

void HttpGet::cancel()
{
    if (isRunning())
        fail(Error::Cancelled);
}

void HttpGet::onMetaData()
{
    if (m_done || !m_reply || !isSuccess(statusOf(m_reply)))
        return;
    bool known = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_limits.maxBytes)
        fail(Error::TooLarge, QStringLiteral("the answer announces %1 bytes").arg(announced));
}

void HttpGet::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    // The reply is read before the status check, so a dropped error page is drained rather than
    // left in the reply.
    const QByteArray piece = m_reply->readAll();
    // Only a successful answer's body counts; an error page is dropped.
    if (piece.isEmpty() || !isSuccess(statusOf(m_reply)))
        return;
    m_received += piece.size();
    // The cap counts every piece, whether it is kept in m_body or passed to the sink: with the
    // default 2 MiB cap, byte 2097153 fails the load.
    if (m_received > m_limits.maxBytes) {
        fail(Error::TooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBytes));
        return;
    }
    if (!m_sink)
        m_body += piece;
    else if (!m_sink(piece))
        fail(Error::Sink);
}

void HttpGet::onReplyFinished()
{
    if (m_done || !m_reply)
        return;
    onReadyRead(); // what arrived with the end
    // That last read may itself have ended the load, for example by going over the cap.
    if (m_done)
        return;
    const int status = statusOf(m_reply);
    const QNetworkReply::NetworkError error = m_reply->error();
    // A 3xx with no Location is not followed; it falls through and ends below as Redirects or
    // Status.
    if (status >= 300 && status < 400 && followRedirect())
        return;
    if (error == QNetworkReply::NoError && isSuccess(status)) {
        finish(Result{Error::None, status, std::exchange(m_body, {}), QString(),
                      m_reply->rawHeader(QByteArrayLiteral("Content-Type"))});
        return;
    }
    // A redirect that was not followed: too many, to a less safe address or to something
    // that is no web address.
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError ||
        (error != QNetworkReply::NoError && status >= 300 && status < 400))
        fail(Error::Redirects, m_reply->errorString());
    else if (status != 0 && !isSuccess(status))
        fail(Error::Status, QStringLiteral("HTTP %1").arg(status));
    else
        fail(Error::Network, m_reply->errorString());
}

void HttpGet::fail(Error error, const QString &text)
{
    // The status is read before finish() detaches the reply, so a failure that comes after an
    // answer still carries that answer's status.
    finish(Result{error, statusOf(m_reply), {}, text.isEmpty() ? describe(error) : text, {}});
}

void HttpGet::finish(Result result)
{
    // This guard makes any later call a no-op, whether it comes from a timer, a reply or cancel().
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_queueLimit.stop();
    m_body.clear();
    detachReply();
    // Nothing of this object is touched after the signal: its receiver may delete it.
    Q_EMIT finished(result);
}

void HttpGet::detachReply()
{
    QNetworkReply *reply = m_reply.data();
    m_reply = nullptr;
    if (!reply)
        return;
    // Disconnecting first keeps abort() from delivering finished or error signals to this get.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    // Not deleted here: this may run inside one of the reply's own signals.
    reply->deleteLater();
}

HttpGet *HttpGet::run(QNetworkAccessManager &network, const QUrl &url, Limits limits, QObject *owner,
                      std::function<void(const HttpGet::Result &result)> done)
{
    auto *get = new HttpGet(network, url, limits, owner);
    // The handler's context is the get itself, so the handler goes with the get. Destroying owner
    // destroys its child get, whose destructor emits nothing, so done is never called.
    connect(get, &HttpGet::finished, get, [get, done = std::move(done)](const HttpGet::Result &result) {
        get->deleteLater();
        if (done)
            done(result);
    });
    get->start();
    return get;
}
