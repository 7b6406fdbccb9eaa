/*
 * Keeps a list of waiting feed requests for each user in m_users and runs at most one HttpGet per
 * user through it. add() files a request and starts a load only when the user has none running and
 * none being answered. finished() splits the list into the requests for the loaded address and the
 * rest, and hands the first group to the Done callback. That callback's answered() call then
 * either drops the user or starts the next address. The answering flag stops an add() between
 * those two steps from starting a load of its own.
 */
#include "engine/feedqueue.h"

#include "engine/httpget.h"

#include <utility>

FeedQueue::FeedQueue(QNetworkAccessManager &network, int timeoutMs, qint64 maxBytes, Done done,
                     QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_timeoutMs(timeoutMs)
    , m_maxBytes(maxBytes)
    , m_done(std::move(done))
{}

// The gets are children of the queue: destroyed with it, they report nothing.
FeedQueue::~FeedQueue() = default;

FeedQueue::Added FeedQueue::add(const Request &request)
{
    const QString &uin = request.asker.senderUin;
    UserLoads &user = m_users[uin];
    for (const Request &waiting : std::as_const(user.requests)) {
        if (waiting.asker.slot == request.asker.slot && waiting.key == request.key)
            return Added::Repeated;
    }
    if (user.requests.size() >= MaxWaitingPerUser)
        return Added::Refused;
    user.requests.append(request);
    if (user.get || user.answering)
        return Added::Waiting;
    start(uin);
    return Added::Loading;
}

int FeedQueue::loading() const
{
    int count = 0;
    for (const UserLoads &user : m_users)
        count += user.get ? 1 : 0;
    return count;
}

int FeedQueue::waiting() const
{
    int count = 0;
    for (const UserLoads &user : m_users)
        count += int(user.requests.size());
    return count;
}

void FeedQueue::start(const QString &uin)
{
    UserLoads &user = m_users[uin];
    // The next load is always for the oldest waiting request. For example, waiting A (url1), B
    // (url2) and C (url1) load url1 first; finished() answers A and C together and leaves B for
    // the next load.
    user.url = user.requests.first().url;
    user.get = HttpGet::run(
        m_network, user.url, HttpGet::Limits{.timeoutMs = m_timeoutMs, .maxBytes = m_maxBytes}, this,
        [this, uin](const HttpGet::Result &result) { finished(uin, result.ok(), result.body); });
}

void FeedQueue::finished(const QString &uin, bool ok, const QByteArray &body)
{
    const auto it = m_users.find(uin);
    if (it == m_users.end())
        return;
    it->get = nullptr; // deletes itself
    QList<Request> answered;
    QList<Request> later;
    for (Request &request : it->requests)
        (request.url == it->url ? answered : later).append(std::move(request));
    it->requests = std::move(later);
    it->answering = true;
    if (m_done)
        m_done(ok, body, answered);
    else
        this->answered(uin);
}

void FeedQueue::answered(const QString &uin)
{
    const auto it = m_users.find(uin);
    if (it == m_users.end() || !it->answering)
        return;
    it->answering = false;
    if (it->requests.isEmpty())
        m_users.erase(it);
    else
        start(uin);
}
