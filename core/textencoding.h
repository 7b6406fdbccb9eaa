#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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

// UTF-16 or UTF-32 (a byte-order mark, or line ends of two bytes): no line of such a file
// can be written back as it was read.
bool isWide(QByteArrayView bytes);

// A file's lines beside the bytes each was read from, so that a rewrite gives back every
// line it left as it was byte for byte: a NUL stays a NUL, a byte that is no UTF-8 in a
// UTF-8 file stays that byte.
struct KeptLines
{
    FileEncoding encoding = FileEncoding::Cp1251;
    // False for a file no rewrite can keep as it is (see isWide()).
    bool writable = true;
    // A file whose lines end in a bare LF keeps them so.
    QByteArray lineEnd = "\r\n";
    bool ended = false; // the last line has its line end
    QStringList texts;
    QList<QByteArray> bytes; // each line's bytes without its line end (nor the BOM)
};
// The lines as splitLines() cuts the decoded text: CR LF, CR or LF ends a line.
KeptLines splitKeeping(const QByteArray &bytes);
// The file's bytes for lines made from read: a line equal to a line read (each read line
// used once, in order) gets that line's bytes back; any other is encoded as the file is
// (a UTF-8 file stays UTF-8). Every line is ended; no lines give one empty line.
QByteArray joinKeeping(const KeptLines &read, const QStringList &lines);

} // namespace TextEncoding
