#pragma once

// Files written and read behind the storage layer's back, for the tests of its parts.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <cstdio>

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

// Another program's change to file: "replace" renames a new file with `edited` over it,
// "rewrite" writes `edited` in place, "remove" deletes it, anything else appends `added`
// and closes the file.
inline void changeBehindTheLayer(const QString &file, const QString &change, const QByteArray &edited,
                                 const QByteArray &added)
{
    if (change == QLatin1String("replace")) {
        putOnDisk(file + QStringLiteral(".edit"), edited);
        QVERIFY(std::rename(QFile::encodeName(file + QStringLiteral(".edit")).constData(),
                            QFile::encodeName(file).constData()) == 0);
    } else if (change == QLatin1String("rewrite")) {
        putOnDisk(file, edited);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    } else {
        QFile disk(file);
        QVERIFY(disk.open(QIODevice::Append));
        QCOMPARE(disk.write(added), added.size());
    }
}
