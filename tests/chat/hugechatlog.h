#pragma once

#include "core/cp1251.h"
#include "support/filemode.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A chat log of 50 MB at the file path, line(0) first, written as bytes in one go.
inline bool writeHugeChatLog(const QString &path, const std::function<QString(int)> &line)
{
    constexpr qsizetype Size = 50 * 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(Size + 2 * 1024 * 1024);
    for (int n = 0; bytes.size() < Size; ++n)
        bytes += Cp1251::encode(line(n)) + "\r\n";
    return FileProbe::writeBytes(path, bytes);
}
