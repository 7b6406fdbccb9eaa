#pragma once

#include "core/textencoding.h"
#include "storage/filestamp.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// The appends of the second's records to files the layer keeps no descriptor for (the day
// files of thousands of senders), written on the sync worker's thread: the event loop
// takes what the file now holds as known at once, the worker opens the file, writes the
// line and closes it, and the event loop frames the line into its append journal once it
// hears the line is written (at its next tick): a record never comes before its line, so
// a file found changed after the journal's last record is another's change. A job is written
// only into the very file the layer left (same device and inode, the length it left,
// owner-only when asked): else, or when a call fails, it is given back unwritten and the
// event loop appends it as any other. Before a read or a write of a path, the event loop
// takes back the path's jobs not run yet (waiting for one under way) and writes them
// itself, so readers see every line and a file's lines keep their order.
class WorkerAppends
{
public:
    struct Job
    {
        QString path;
        QByteArray native;
        QByteArray bytes; // as they go at the end of the file
        // Bytes put before the line (an unended last line ended first).
        qsizetype prefix = 0;
        FileEncoding encoding = FileEncoding::Cp1251;
        FileStamp expected; // the file as the layer left it: device, inode, size
        bool ownerOnly = false;
        int watch = -1;
        bool opened = false; // a descriptor was opened: its close is news of the folder
    };

    void add(Job job);
    // Jobs handed over and not yet taken in by the event loop (queued, running, written or
    // given back).
    bool busy() const { return m_outstanding.load() > 0; }
    // The worker's thread: runs every job queued, in order.
    void runQueued();
    // The event loop: the path's jobs not run yet, in order, the one running waited for.
    std::vector<Job> takeBack(const QString &path);
    // The event loop: the jobs written and those given back since the last call, in order.
    void takeFinished(std::vector<Job> &written, std::vector<Job> &returned);
    // Writes a job's bytes on the calling thread: false, nothing written, when the file is
    // not as the layer left it or a call failed.
    static bool run(Job &job);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_ran;
    std::deque<Job> m_queue;
    std::vector<Job> m_written;
    std::vector<Job> m_returned;
    QString m_running; // the path of the job under way; null when none
    std::atomic<qsizetype> m_outstanding{0};
};
