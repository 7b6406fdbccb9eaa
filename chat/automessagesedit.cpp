/*
 * Edits the auto-message file for the page and its add window. read() turns the file into rows
 * numbered from 1, and apply(), add() and remove() each read the file afresh, rebuild its lines
 * and hand them to write(). write() emits changed() whether or not the write succeeded. apply()
 * and add() keep only the entries up to the first empty line, and remove() keeps every line but
 * the one it takes out.
 */
#include "chat/automessagesedit.h"

#include "core/vbvalues.h"
#include "storage/textfile.h"

AutoMessagesEditor::AutoMessagesEditor(QObject *parent)
    : QObject(parent)
{}

AutoMessagesEditor::Page AutoMessagesEditor::read()
{
    Page page;
    // A file without text gives hasText false and no rows.
    if (!AutoMessages::hasText())
        return page;
    const AutoMessages::File file = AutoMessages::read();
    page.hasText = true;
    page.interval = file.intervalLine;
    page.random = file.random();
    // Ids count every entry line, empty ones too, so remove() finds row id at entries[id - 1].
    int id = 0;
    for (const QString &line : file.entries)
        page.rows.append(Row{++id, line, AutoMessages::Entry::parse(line)});
    return page;
}

std::optional<int> AutoMessagesEditor::acceptedInterval(const QString &typed)
{
    bool ok = false;
    const int seconds = typed.trimmed().toInt(&ok);
    // " 30 " trims to 30 and passes when within MinInterval and MaxInterval; "30s" fails toInt.
    if (!ok || seconds < AutoMessages::MinInterval || seconds > AutoMessages::MaxInterval)
        return std::nullopt;
    return seconds;
}

// The first empty line and every line after it, filled or not, are left out.
QStringList AutoMessagesEditor::entriesBeforeGap(const QStringList &entries)
{
    QStringList kept;
    for (const QString &line : entries) {
        if (line.isEmpty())
            break;
        kept.append(line);
    }
    return kept;
}

bool AutoMessagesEditor::write(const QString &interval, const QString &random, const QStringList &entries)
{
    const bool ok = AutoMessages::write(interval, random, entries);
    // Emitted even when the write fails, so the page refills from what the file holds.
    emit changed();
    return ok;
}

bool AutoMessagesEditor::apply(const QString &interval, bool random)
{
    const AutoMessages::File file = AutoMessages::read();
    QString line1 = interval.trimmed();
    if (!acceptedInterval(line1))
        line1 = acceptedInterval(file.intervalLine) ? file.intervalLine : DefaultInterval;
    return write(line1, VbValues::printForm(random ? 1 : 0), entriesBeforeGap(file.entries));
}

AutoMessagesEditor::AddResult AutoMessagesEditor::add(const QString &text, const QString &count,
                                                      const QString &direction)
{
    if (text.isEmpty())
        return AddResult::Empty;
    const QString &separator = AutoMessages::FieldSeparator;
    // The separator or a line break in any field would split the stored line.
    for (const QString *field : {&text, &count, &direction}) {
        if (field->contains(separator) || field->contains(QLatin1Char('\r')) ||
            field->contains(QLatin1Char('\n')))
            return AddResult::Forbidden;
    }
    const AutoMessages::File file = AutoMessages::read();
    QStringList entries = entriesBeforeGap(file.entries);
    entries.append(text + separator + count + separator + direction);
    return write(file.intervalLine, file.randomLine, entries) ? AddResult::Added : AddResult::Failed;
}

AutoMessagesEditor::RemoveResult AutoMessagesEditor::remove(int id, const QString &shownLine)
{
    const AutoMessages::File file = AutoMessages::read();
    // The file changed since the page was filled: nothing is written, and changed() refreshes the
    // page.
    if (id < 1 || id > file.entries.size() || file.entries.at(id - 1) != shownLine) {
        emit changed();
        return RemoveResult::Stale;
    }
    QStringList entries = file.entries;
    entries.removeAt(id - 1);
    return write(file.intervalLine, file.randomLine, entries) ? RemoveResult::Removed : RemoveResult::Failed;
}
