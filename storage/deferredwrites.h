#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Work that brings a file up to date on disk later, one piece per path: a record that
// grows per message is written with whatever was added to the same file meanwhile. The
// storage layer runs a path's work before any read or write of it, at its background
// tick and at the exit, so every reader sees the pending state.
class DeferredWrites
{
public:
    using Append = std::function<void(const QString &path, const QString &text, bool ownerOnly)>;

    // append writes the text gathered by appendLater().
    explicit DeferredWrites(Append append);

    // Registers work for path; registering again replaces nothing: the first
    // registration stays until it has run.
    void defer(const QString &path, std::function<void()> work);
    // Text to append to path later, joined to what is waiting for it. True when this
    // registered new work (else it joined work already registered).
    bool appendLater(const QString &path, const QString &text, bool ownerOnly);
    // Runs the work of path now, if any.
    void run(const QString &path)
    {
        // The path whose text is being written has nothing more registered: its writer's
        // own flush, which comes first, looks for nothing (once).
        if (&path == m_writing)
            m_writing = nullptr;
        else if (!m_pending.isEmpty())
            runOf(path);
    }
    // Runs everything registered, also what running registers.
    void runAll();
    bool isEmpty() const { return m_pending.isEmpty(); }
    // Forgets the registered work without running it.
    void drop() { m_pending.clear(); }

private:
    void runOf(const QString &path);

    // A path's registered work: another writer's, and the text to append after it, found
    // with one look-up of the path when text comes and when it runs.
    struct Pending
    {
        std::function<void()> work;
        QString text;
        bool appends = false; // text waits (appendLater() registered)
        bool ownerOnly = false;
    };
    Append m_append;
    QHash<QString, Pending> m_pending;
    // The path (the very string) whose text m_append is writing while none is registered
    // for it.
    const QString *m_writing = nullptr;
};
