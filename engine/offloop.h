#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

class QThread;

// Work that must not hold the event loop (reading a document from the network): it runs
// on a small pool of worker threads and its result comes back to the loop by a queued
// call. The work touches nothing of the loop's: it takes its input by value and hands
// back a value.
namespace OffLoop {

// Runs every job given to run(); two threads at most.
void start(std::function<void()> job);

// Waits for every job to end (tests; the exit waits anyway); false after ms without.
bool waitForDone(int ms);

// Tells a test the thread each job ran on (nullptr: nobody is told).
void setThreadRecorder(std::function<void(QThread *)> recorder);
void recordThread();

namespace Detail {

// Lives on the loop's thread as a child of the caller's context; the worker reaches it
// only under the lock, so a context destroyed meanwhile gets nothing.
class Relay : public QObject
{
public:
    struct Link
    {
        QMutex mutex;
        Relay *relay = nullptr;
    };

    explicit Relay(QObject *context)
        : QObject(context)
        , link(std::make_shared<Link>())
    {
        link->relay = this;
    }
    ~Relay() override
    {
        const QMutexLocker lock(&link->mutex);
        link->relay = nullptr;
    }

    std::shared_ptr<Link> link;
};

} // namespace Detail

// work() on a worker thread, then done(result) on context's thread, unless context has
// gone by then.
template<typename Result>
void run(QObject *context, std::function<Result()> work, std::function<void(Result)> done)
{
    auto *relay = new Detail::Relay(context);
    start([link = relay->link, work = std::move(work), done = std::move(done)]() mutable {
        recordThread();
        Result result = work();
        const QMutexLocker lock(&link->mutex);
        if (!link->relay)
            return;
        Detail::Relay *target = link->relay;
        QMetaObject::invokeMethod(
            target,
            [target, done = std::move(done), result = std::move(result)]() mutable {
                const QPointer<QObject> alive(target);
                done(std::move(result));
                // done may have taken the context, and the relay with it.
                if (alive)
                    target->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

} // namespace OffLoop
