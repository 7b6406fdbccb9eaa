#include "storage/deferredwrites.h"

#include <QStringList>

DeferredWrites::DeferredWrites(Append append)
    : m_append(std::move(append))
{}

void DeferredWrites::defer(const QString &path, std::function<void()> work)
{
    if (!m_pending.contains(path))
        m_pending.insert(path, Pending{std::move(work), {}, false, false});
}

bool DeferredWrites::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    // Enough waiting for one write: memory stays small under a long burst.
    constexpr qsizetype MaxWaiting = 256 * 1024;
    auto it = m_pending.find(path);
    if (it == m_pending.end()) {
        m_pending.insert(path, Pending{{}, text, true, ownerOnly});
        return true;
    }
    it->ownerOnly = it->ownerOnly || ownerOnly;
    if (!it->appends) {
        // Work another writer deferred on the file runs first, as it was registered first.
        it->appends = true;
        it->text = text;
        return true;
    }
    it->text += text;
    if (it->text.size() >= MaxWaiting)
        run(path);
    return false;
}

void DeferredWrites::runOf(const QString &path)
{
    auto it = m_pending.find(path);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it.value());
    m_pending.erase(it);
    // Nothing is registered for the path now, unless the work registers something.
    bool nothingRegistered = true;
    if (pending.work) {
        pending.work();
        if (pending.appends) {
            // Text the work itself added to the path is written with the text before it.
            if (auto again = m_pending.find(path); again != m_pending.end()) {
                if (again->appends) {
                    pending.text += again->text;
                    pending.ownerOnly = pending.ownerOnly || again->ownerOnly;
                    again->appends = false;
                    again->text.clear();
                    again->ownerOnly = false;
                }
                if (again->work)
                    nothingRegistered = false;
                else
                    m_pending.erase(again);
            }
        }
    }
    if (!pending.appends || pending.text.isEmpty())
        return;
    const QString *const outer = std::exchange(m_writing, nothingRegistered ? &path : nullptr);
    m_append(path, pending.text, pending.ownerOnly);
    m_writing = outer;
}

void DeferredWrites::runAll()
{
    // By the paths waiting at the start of each round: each is found and taken in
    // constant time (taking the hash's first entry again and again would walk over the
    // emptied buckets each time). Work still waiting stays findable, so a path's work
    // that another path's work reads first has run before that read.
    while (!m_pending.isEmpty()) {
        const QStringList paths = m_pending.keys();
        for (const QString &path : paths)
            runOf(path);
    }
}
