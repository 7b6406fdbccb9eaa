#pragma once

// The threads the worker jobs (OffLoop) run on while this lives: a test sees that a
// document was read off the event loop.
#include "engine/offloop.h"

#include <QList>
#include <QMutex>
#include <QThread>

class ParseThreads
{
public:
    ParseThreads()
    {
        OffLoop::setThreadRecorder([this](QThread *thread) {
            const QMutexLocker lock(&m_mutex);
            m_threads.append(thread);
        });
    }
    ~ParseThreads() { OffLoop::setThreadRecorder(nullptr); }
    ParseThreads(const ParseThreads &) = delete;
    ParseThreads &operator=(const ParseThreads &) = delete;

    QList<QThread *> threads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    mutable QMutex m_mutex;
    QList<QThread *> m_threads;
};
