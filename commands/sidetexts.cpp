/*
 * Reads and writes the editor's small side files through TextFile. The unknown-command reply and
 * the bot information text are saved with one trailing CR LF, and load strips it again, so a text
 * saved unchanged gives the same bytes. The "!add" list holds one "group command" line per entry,
 * and add and remove leave alone a file that is there but cannot be read. HelpEmbedding keeps the
 * chosen help kind in one process-wide variable and appends that help to a command's body through
 * CommandEditor's read and change calls.
 */
#include "commands/sidetexts.h"

#include "core/linetexts.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

namespace {

// Strips a single CR LF only: "a\r\n\r\n" becomes "a\r\n", so a text the operator ended with an
// empty line keeps that line.
QString withoutFinalLineEnd(const QString &text)
{
    return text.endsWith(CrLf) ? text.chopped(CrLf.size()) : text;
}

} // namespace

namespace UnknownReply {

std::optional<QString> load()
{
    // Any read state other than Readable gives nullopt, an unreadable file as well as a missing
    // one, never an empty text.
    if (TextFile::readState(FilePath) != TextFile::ReadState::Readable)
        return std::nullopt;
    return withoutFinalLineEnd(TextFile::readAll(FilePath));
}

TextFile::Result save(const QString &text)
{
    // This is the CR LF that load strips: "Hi" is written as "Hi\r\n".
    return TextFile::writeAll(FilePath, text + CrLf);
}

} // namespace UnknownReply

namespace BotInfo {

Info load()
{
    Info info;
    const QString text = TextFile::readAll(FilePath);
    if (text.isEmpty())
        return info;
    // Example: "1\r\nHello\r\n" gives first "1", so visible is true, and text "Hello". A file with
    // no CR LF is all switch line, and its text stays empty.
    const qsizetype lineEnd = text.indexOf(CrLf);
    const QString first = lineEnd < 0 ? text : text.left(lineEnd);
    info.visible = VbValues::holdsNumber(first, 1);
    if (lineEnd >= 0)
        info.text = withoutFinalLineEnd(text.mid(lineEnd + CrLf.size()));
    return info;
}

TextFile::Result save(const Info &info)
{
    return TextFile::writeAll(FilePath, (info.visible ? QStringLiteral("1") : QStringLiteral("0")) + CrLf +
                                            info.text + CrLf);
}

} // namespace BotInfo

namespace AdditionalCommands {

QString helpText()
{
    return QStringList{QStringLiteral("Чтобы пользователям можно было достаточно послать такую команду:"),
                       QString(),
                       QStringLiteral("!add название_команды добавочный_текст"),
                       QString(),
                       QStringLiteral("Пример: !add добавка я очень люблю эту функцию"),
                       QString(),
                       QStringLiteral("Эта функция работает только с обработчиком 'Случайный ответ'."),
                       QStringLiteral("Добавлять свои сообщения могут все!")}
        .join(CrLf);
}

QStringList entries()
{
    if (TextFile::readAll(FilePath).isEmpty())
        return {};
    return TextFile::readLines(FilePath);
}

QString entryOf(const QString &group, const QString &command)
{
    // One blank joins the parts; usable() refuses blanks in either part, so the line splits back
    // at its only blank.
    return group + QLatin1Char(' ') + command;
}

bool usable(const QString &group, const QString &command)
{
    // QChar::isSpace also counts tabs and other whitespace, so any of them makes the pair
    // unusable, not only the space.
    const auto hasBlank = [](const QString &text) {
        for (const QChar c : text) {
            if (c.isSpace())
                return true;
        }
        return false;
    };
    return !group.isEmpty() && !command.isEmpty() && !hasBlank(group) && !hasBlank(command);
}

TextFile::Result add(const QString &group, const QString &command)
{
    const QString line = entryOf(group, command);
    // A list that is there but cannot be read is never started afresh over its entries.
    if (TextFile::readState(FilePath) == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("unreadable")};
    // A missing or empty file is written whole, line end included; otherwise the line is appended.
    if (TextFile::readAll(FilePath).isEmpty())
        return TextFile::writeAll(FilePath, line + CrLf);
    return TextFile::appendLine(FilePath, line);
}

TextFile::Result remove(const QString &entry)
{
    if (TextFile::readState(FilePath) == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("unreadable")};
    // Nothing to drop: success, and the file is not touched.
    if (TextFile::readAll(FilePath).isEmpty())
        return {true, {}};
    QString joined;
    for (const QString &line : TextFile::readLines(FilePath)) {
        if (line == entry)
            continue;
        // While joined is still empty, an empty line leaves it empty, so it is dropped. Lines "",
        // "a b", "", "c d" with entry "a b" give "c d\r\n": the second empty line also comes
        // before the first kept text.
        if (joined.isEmpty())
            joined = line;
        else
            joined += CrLf + line;
    }
    // When every line was dropped, the file is rewritten as a lone CR LF rather than removed.
    return TextFile::writeAll(FilePath, joined + CrLf);
}

} // namespace AdditionalCommands

TextFile::Result AdditionalCommandsList::add(const QString &group, const QString &command)
{
    const TextFile::Result result = AdditionalCommands::add(group, command);
    // The list window shows what the file holds: an entry that was not written is not listed.
    if (result)
        Q_EMIT entryAdded(AdditionalCommands::entryOf(group, command));
    return result;
}

namespace HelpEmbedding {

namespace {
// One value for the whole process, not one per window. It starts at None, so embed writes nothing
// until a feature window sets a kind.
int g_kind = None;
}

int kind()
{
    return g_kind;
}

void setKind(int kind)
{
    g_kind = kind;
}

QString helpText(int kind)
{
    QStringList lines;
    if (kind == Notepad) {
        lines = {QStringLiteral("---Встроенная функция - Блокнот---"),
                 QStringLiteral("Чтобы воспользоваться блокнотом:"),
                 QStringLiteral("1) Для создания записи нужно выслать боту сообщения типа"),
                 QString(),
                 QStringLiteral("!блокнот_запись"),
                 QStringLiteral("само сообщение"),
                 QString(),
                 QStringLiteral("2) Для получения сохранённых записей нужно выслать боту: !блокнот")};
    } else if (kind == AdminContact) {
        lines = {QStringLiteral("---Встроенная функция - Связь с админом---"),
                 QStringLiteral("Чтобы связаться с админом:"),
                 QStringLiteral("Нужно выслать боту сообщения типа"),
                 QString(),
                 QStringLiteral("!админ само сообщение"),
                 QStringLiteral("Между !админ и самим сообщением должен быть пробел.")};
    } else {
        return {};
    }
    // The leading CR LF puts the help on a line of its own after the body's last line.
    return CrLf + lines.join(CrLf);
}

CommandEditor::Result embed(const QString &group, const QString &command, int kind)
{
    const QString help = helpText(kind);
    const QString path = CommandEditor::groupFile(group);
    // An unknown kind or an empty command is refused before any read, reported against the group's
    // file path.
    if (help.isEmpty() || command.isEmpty())
        return {CommandEditor::Outcome::NotFound, path};
    CommandEditor::Result failure;
    // A read failure comes back exactly as readGroupText filled it in.
    const std::optional<QString> text = CommandEditor::readGroupText(group, &failure);
    if (!text)
        return failure;
    // rawBody finds the body of the first record with that exact name; no such record is NotFound,
    // and nothing is written.
    const std::optional<QString> body = CommandEditor::rawBody(*text, command);
    if (!body)
        return {CommandEditor::Outcome::NotFound, path};
    // The whole body is passed again with the help at its end, so changeCommand rewrites the
    // record with its old text kept.
    return CommandEditor::changeCommand(group, command, *body + help);
}

} // namespace HelpEmbedding
