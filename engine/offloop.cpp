#include "engine/offloop.h"

#include <QThread>
#include <QThreadPool>

namespace {

QMutex recorderMutex;
std::function<void(QThread *)> recorder;

// Made after the recorder and gone before it: its end waits for the jobs still running,
// each bounded in time, whose results then find their receivers gone.
QThreadPool &pool()
{
    static QThreadPool threads;
    static const bool configured = [] {
        threads.setMaxThreadCount(2);
        threads.setExpiryTimeout(30000);
        return true;
    }();
    Q_UNUSED(configured);
    return threads;
}

} // namespace

namespace OffLoop {

void start(std::function<void()> job)
{
    pool().start(std::move(job));
}

bool waitForDone(int ms)
{
    return pool().waitForDone(ms);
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
