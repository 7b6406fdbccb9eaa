#pragma once

#include "pipeline/messagestate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class HttpGet;
class QNetworkAccessManager;

// The feed loads of one sub-bot, at most one under way per user. A request from a user
// whose load is under way waits for it; when the load ends, every request of his for the
// same address is answered from it (one parse for all of them), and the next address he
// asked for is loaded once those are answered (answered()), so his answers come in the
// order he asked, however long a parse takes and however fast a failure comes. A request that repeats one
// still waiting (same bot slot, same key) is answered once, with it: a user who asks again because the answer
// is slow gets the answer, not the same one over and over, and costs no more work.
class FeedQueue : public QObject
{
    Q_OBJECT
public:
    // Different requests one user may have waiting on one sub-bot; a user asking more
    // while they wait is not heard until they are answered.
    static constexpr int MaxWaitingPerUser = 4;

    struct Request
    {
        MessageState asker;
        QUrl url;
        // What makes two requests the same: the town asked for, the count of quotations.
        QString key;
    };
    // The requests answered from one load: ok and the body when it arrived whole. The
    // receiver calls answered() with their user once it has answered them.
    using Done = std::function<void(bool ok, const QByteArray &body, const QList<Request> &requests)>;

    enum class Added {
        Loading,  // a load for it started now
        Waiting,  // it waits for the user's load under way
        Repeated, // the same request already waits: it is answered with that one
        Refused,  // the user has MaxWaitingPerUser requests waiting
    };

    // network is not owned and must outlive the queue.
    FeedQueue(QNetworkAccessManager &network, int timeoutMs, qint64 maxBytes, Done done,
              QObject *parent = nullptr);
    ~FeedQueue() override;

    Added add(const Request &request);
    // The requests of uin's last load are answered: his next address may be loaded.
    void answered(const QString &uin);

    // Loads under way, one at most per user.
    int loading() const;
    // Requests waiting, including those whose load is under way.
    int waiting() const;

private:
    struct UserLoads
    {
        QList<Request> requests;
        HttpGet *get = nullptr;
        bool answering = false; // the last load ended; its requests are being answered
        QUrl url;               // the address being loaded
    };

    void start(const QString &uin);
    void finished(const QString &uin, bool ok, const QByteArray &body);

    QNetworkAccessManager &m_network;
    int m_timeoutMs = 0;
    qint64 m_maxBytes = 0;
    Done m_done;
    QHash<QString, UserLoads> m_users;
};
