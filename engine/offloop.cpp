#include "engine/offloop.h"

#include <QThread>
#include <QThreadPool>

namespace {

QThreadPool &pool()
{
    static QThreadPool *const threads = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *threads;
}

QMutex recorderMutex;
std::function<void(QThread *)> recorder;

} // namespace

namespace OffLoop {

void start(std::function<void()> job)
{
    pool().start(std::move(job));
}

void setThreadRecorder(std::function<void(QThread *)> threadRecorder)
{
    const QMutexLocker lock(&recorderMutex);
    recorder = std::move(threadRecorder);
}

void recordThread()
{
    const QMutexLocker lock(&recorderMutex);
    if (recorder)
        recorder(QThread::currentThread());
}

} // namespace OffLoop
