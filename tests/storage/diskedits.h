#pragma once

// What the storage tests share: a step run inside a running event loop, as the bot's
// handlers run (file notifications are delivered between steps), and a file written on
// the disk behind the layer's back, as another program would.
#include "filesondisk.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <functional>

namespace DiskEdits {

inline void inLoop(const std::function<void()> &f)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        f();
        loop.quit();
    });
    loop.exec();
}

inline void writeOnDisk(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    putOnDisk(file, bytes);
}

} // namespace DiskEdits
