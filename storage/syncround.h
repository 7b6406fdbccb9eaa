#pragma once

#include <QList>

// The descriptors written since the last round, made durable together by one device
// sync: the one descriptor's fdatasync, else one syncfs per file system they are on.
// Each must stay open until sync() (or be taken out with remove()).
class SyncRound
{
public:
    void add(int fd);
    void remove(int fd) { m_fds.removeAll(fd); }
    bool isEmpty() const { return m_fds.isEmpty(); }
    // false: a sync failed, so nothing added may be taken as durable.
    bool sync();

private:
    QList<int> m_fds;
};
