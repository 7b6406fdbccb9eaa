#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The line end of every text file in the program folder and of every multi-line message
// the bot sends, defined once for all the libraries.
inline const QString CrLf = QStringLiteral("\r\n");

// Lines of text: how a file's text is cut into lines, and how a text from outside is
// made into one line of a line file. Pure functions of the text; the text files
// (storage/textfile.h) offer them as TextFile::splitLines() and so on.
namespace LineTexts {

// Splits text into lines: CR LF, a bare LF and a bare CR each end a line. A final line
// end does not start another line; an unended last line is a line.
//   ""            -> []            "a"           -> ["a"]
//   "a\r\n"       -> ["a"]         "a\r\nb"      -> ["a", "b"]
//   "\r\n"        -> [""]          "a\r\n\r\n"   -> ["a", ""]
//   "a\nb\r\n"    -> ["a", "b"]    "a\r\r\n"     -> ["a", ""]
QStringList splitLines(const QString &text);
// The same lines as views into text (nothing copied).
QList<QStringView> splitLineViews(QStringView text);
// Where needle first stands in text at or after from, -1 when nowhere: QStringView::indexOf
// for the short separators the files use, which looks for the needle's first character
// with the library's vector search and so walks a line of megabytes without that
// character at memory speed.
qsizetype find(QStringView text, QStringView needle, qsizetype from = 0);

// Every line break of text (CR LF, lone CR, lone LF) replaced by between; a NUL by a blank.
QString joinBreaks(const QString &text, QStringView between);
// The text as one line: a CR LF, a lone CR, a lone LF and a NUL each become one blank.
// The text itself (shared, not copied) when it holds none of them.
QString oneLine(const QString &text);
// Whether text holds no CR, LF or NUL.
bool isOneLine(QStringView text);

// An entry that keeps the lines of a text typed with line breaks (a logged message):
// the first line as it is, each further line begun with a blank, so it can never be
// read as an entry of its own (entries begin with a date or a number); a NUL becomes a
// blank. Lines joined by CR LF, no final line end. Readers join such a line to the
// entry before it (isContinuation()).
QString entryLines(const QString &text);
inline constexpr QChar ContinuationMark = QLatin1Char(' ');
inline bool isContinuation(QStringView line)
{
    return line.startsWith(ContinuationMark);
}
// Every line of text, each continuation line joined to the entry before it by CR LF
// (empty lines left out). A continuation with no entry before it stands alone.
QStringList entries(const QString &text);

} // namespace LineTexts
