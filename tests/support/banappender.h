#pragma once

#include <QProcess>
#include <QString>

// The operator at a shell: `count` bans of the numbers 700001 on appended to the blacklist
// file at `path`, each with its own >>, one every 20 to 40 ms. Whether it started; the
// caller waits for it to finish.
inline bool startBanAppender(QProcess &writer, const QString &path, int count)
{
    writer.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("i=0; while [ $i -lt %1 ]; do i=$((i+1)); "
                                 "printf '%s:^:01.01.2099:^:operator\\r\\n' $((700000+i)) >> \"$0\"; "
                                 "sleep 0.0$((i % 3 + 2)); done")
                      .arg(count),
                  path});
    return writer.waitForStarted();
}
