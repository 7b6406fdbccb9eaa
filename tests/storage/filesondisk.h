#pragma once

// Files written and read behind the storage layer's back, for the tests of its parts.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline void putOnDisk(const QString &file, const QByteArray &bytes)
{
    QFile disk(file);
    QVERIFY(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(disk.write(bytes), bytes.size());
}

inline QByteArray onDisk(const QString &file)
{
    QFile disk(file);
    return disk.open(QIODevice::ReadOnly) ? disk.readAll() : QByteArray("<missing>");
}
