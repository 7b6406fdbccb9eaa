#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// How the bytes of a text file are to be read: Windows-1251, the code page of every data
// file, or UTF-8 (with or without a BOM) for a file written on Linux.
enum class FileEncoding { Cp1251, Utf8, Utf8Bom };

namespace TextEncoding {

FileEncoding of(const QByteArray &bytes);
// File bytes as text: Windows-1251, except a UTF-8 file (a BOM, or valid multi-byte
// sequences and nothing else) which is decoded as UTF-8; a file whose lines end in a
// bare LF only reads with CR LF. *converted says whether either applied.
QString decode(const QByteArray &bytes, bool *converted = nullptr);
// The bytes of text for a file read in the given encoding: a UTF-8 file stays UTF-8
// unless every character of text fits Windows-1251, so no letter is lost.
QByteArray encodeForRewrite(const QString &text, FileEncoding encoding);

// Strict UTF-8 check: true only when there is at least one multi-byte sequence and
// every sequence is well formed (no overlong forms, no surrogates, at most U+10FFFF).
bool isMultiByteUtf8(QByteArrayView bytes);
bool isAscii(QStringView text);

} // namespace TextEncoding
