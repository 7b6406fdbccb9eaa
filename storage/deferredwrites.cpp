#include "storage/deferredwrites.h"

#include <QStringList>

DeferredWrites::DeferredWrites(Append append)
    : m_append(std::move(append))
{}

void DeferredWrites::defer(const QString &path, std::function<void()> work)
{
    if (!m_pending.contains(path))
        m_pending.insert(path, std::move(work));
}

bool DeferredWrites::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    // Enough waiting for one write: memory stays small under a long burst.
    constexpr qsizetype MaxWaiting = 256 * 1024;
    auto it = m_laterAppends.find(path);
    if (it != m_laterAppends.end()) {
        it->text += text;
        it->ownerOnly = it->ownerOnly || ownerOnly;
        if (it->text.size() >= MaxWaiting)
            run(path);
        return false;
    }
    m_laterAppends.insert(path, {text, ownerOnly});
    std::function<void()> write = [this, path] {
        const LaterAppend later = m_laterAppends.take(path);
        if (!later.text.isEmpty())
            m_append(path, later.text, later.ownerOnly);
    };
    // Work another writer deferred on the file runs first, as it was registered first.
    // Found once: a message's record costs no second look-up of its path.
    if (auto pending = m_pending.find(path); pending != m_pending.end()) {
        pending.value() = [first = std::move(pending.value()), then = std::move(write)] {
            first();
            then();
        };
    } else {
        m_pending.insert(path, std::move(write));
    }
    return true;
}

void DeferredWrites::runOf(const QString &path)
{
    auto it = m_pending.find(path);
    if (it != m_pending.end()) {
        const std::function<void()> work = std::move(it.value());
        m_pending.erase(it);
        work();
    }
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
