#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Tells when a file kept open by its descriptor is written (inotify on the file itself,
// not on its folder: the file may have no name any more). The files a rewrite or removal
// replaced are watched this way for the late writes of those who opened them before, so
// that no timer has to look at them while nothing comes.
class LateWriteWatch
{
public:
    // written: one of the watched files was written (called from the event loop).
    explicit LateWriteWatch(std::function<void()> written);
    ~LateWriteWatch();
    LateWriteWatch(const LateWriteWatch &) = delete;
    LateWriteWatch &operator=(const LateWriteWatch &) = delete;

    // Watches the file open at fd; its watch, or -1 when no notification will tell of its
    // writes (no event loop, no inotify, the watch limit): then it must be looked at.
    int watch(int fd);
    // The watch of a file let go; -1 is ignored. A file watched through two descriptors has
    // one watch: the caller lets it go with the last of them.
    void unwatch(int watch);

    // Watches made after this call are refused, as where no notifications come (tests).
    static void setNotificationsForTest(bool on);

private:
    void ensureWatcher();
    void collect();

    std::function<void()> m_written;
    int m_inotify = -1;
    bool m_tried = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
