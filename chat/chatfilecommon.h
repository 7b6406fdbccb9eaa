#pragma once

#include "storage/textfile.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The chat's state files under "\Подпрограммы\", one owner per file, each in a header of
// its own (chat/chat*file.h). Every owner reads and writes through storage/textfile
// (Windows-1251, CR LF, atomic rewrites) and keeps no state of its own: the files are
// the truth, read afresh on every call.
//
// Rules every owner keeps:
// - A missing file reads as empty. Empty lines are skipped by every reader; they never
//   end a walk.
// - The UIN of a line is the text before its first blank and is compared as a whole
//   value, never as a substring.
// - A room number reaches a file name only when RoomNumber::isValid() accepts it.
//
// These are the file layer. Changes that the chat windows must hear of (members, rooms)
// go through ChatService, which calls these owners and emits its change signals.
//
// This header holds what several owners share: the room number grammar and the line
// helpers.

namespace ChatFiles {
// Tells the operator of a line a reader skips (once per version of the file): the
// line's own trouble when it has one (binary bytes, far too long), else why. index
// counts from 0.
void reportSkipped(const QString &path, qsizetype index, QStringView line, const QString &why);

// The field separator of the member and registration lines.
inline const QString Dash = QStringLiteral(" - ");

// The text before the line's first blank; empty when it has none.
QString uinOf(const QString &line);
// A text (a nick) as the files give it back: what Windows-1251 keeps of it, without
// blanks at its end.
QString storedForm(const QString &text);
// Non-empty lines of a file.
QStringList filledLines(const QString &path);
// Writes the lines, or deletes the file when there are none.
bool rewriteOrRemove(const QString &path, const QStringList &lines, TextFile::Options options = {});
// Writes an empty or missing file as lead and line, CR LF after it; a file someone
// wrote meanwhile gets line appended instead (made over the version read).
bool startOrAppend(const QString &path, const QString &line, const QString &lead = QString());
// A rewrite of the file's non-empty lines over the version read (TextFile::updateLines()):
// change gets them, edits them and says whether anything changed; lines another program
// added meanwhile are read again and kept. True when written.
bool updateFilled(const QString &path, const std::function<bool(QStringList &lines)> &change,
                  TextFile::Options options = {});

// Calls take(index, line) for every non-empty line of the file.
template<typename Take> void forFilledLines(const QString &path, Take take)
{
    const QStringList lines = TextFile::readLines(path);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!lines.at(n).isEmpty())
            take(n, lines.at(n));
    }
}

// Whether a line of a file of UINs can be an entry: uin (its first field) is a UIN and the
// line is neither binary nor far too long. Else the operator hears of it.
bool isUinEntry(const QString &path, qsizetype index, const QString &line, const QString &uin);
// The entries of a file of UINs, one a line.
QSet<QString> uinSet(const QString &path);
} // namespace ChatFiles

// A room number as it may stand in a file name: [+-]?[0-9]+([.,][0-9]+)? . Room numbers
// are compared as text ("5" and "05" are different rooms); "0" is the common room.
namespace RoomNumber {
inline const QString Common = QStringLiteral("0");
inline const QString CommonName = QStringLiteral("Общая");
bool isValid(const QString &room);
} // namespace RoomNumber
