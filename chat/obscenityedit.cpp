/*
 * Loads and saves the two obscenity lists for an editing box: the words and the exceptions, each
 * in its own file named by ObscenityLists. Both directions pass through items(), so blank lines
 * never reach the box or the file as entries.
 */
#include "chat/obscenityedit.h"

#include "chat/chatreference.h"
#include "storage/textfile.h"

#include <QStringList>

namespace {
// A line counts as blank when it holds only white space, but a kept line is stored untrimmed, with
// its blanks as typed.
QStringList items(const QString &text)
{
    QStringList result;
    for (const QString &line : TextFile::splitLines(text)) {
        if (!line.trimmed().isEmpty())
            result.append(line);
    }
    return result;
}
} // namespace

QString ObscenityEditor::filePath(List list)
{
    return list == List::Words ? ObscenityLists::WordsPath : ObscenityLists::ExceptionsPath;
}

QString ObscenityEditor::text(List list)
{
    return items(TextFile::readAll(filePath(list))).join(QLatin1Char('\n'));
}

bool ObscenityEditor::save(List list, const QString &boxText)
{
    QStringList lines = items(boxText);
    // The exceptions file is written with an empty first line. text() drops it again through
    // items(), so the box never shows it.
    if (list == List::Exceptions)
        lines.prepend(QString());
    return bool(TextFile::writeLines(filePath(list), lines));
}
