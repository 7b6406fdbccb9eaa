/*
 * Implements the file side of the command editor. Free functions read a group's command file, list
 * and extract its records, and add, change or delete one record, each returning a Result that
 * messageFor() turns into a box. Every edit runs in a fixed order: the name check, then a
 * readability check of the group file through textToEdit(), then one of CommandBase's checked
 * writers, whose outcome edited() maps onto Outcome. CommandWizard carries a mode, group and name
 * from step 1 to the answer pages. It builds a record body from an Answer with bodyOf() and parses
 * one back with answerOf(), and it emits a signal after each successful write so the windows can
 * refresh.
 */
#include "commands/commandeditor.h"

#include "core/cp1251.h"
#include "core/linetexts.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

namespace CommandEditor {

namespace {

// Leaves the path empty when no program path is known, so messageFor() shows no file line;
// otherwise the path is turned into the file's path on disk.
Result failed(Outcome outcome, const QString &programPath)
{
    return {outcome, programPath.isEmpty() ? QString() : TextFile::filePath(programPath)};
}

// The outcome of a checked edit of a group file (CommandBase's writers).
Result edited(const TextFile::Result &written, CommandBase::EditFound found, const QString &programPath)
{
    // A successful write is Done whatever found says; found only explains a failure.
    if (written)
        return {};
    switch (found) {
    case CommandBase::EditFound::NotFound:
        return failed(Outcome::NotFound, programPath);
    case CommandBase::EditFound::Refused:
        return failed(Outcome::NotEncodable, programPath);
    // Done with a failed write means the record was there and accepted, so the failure falls to
    // WriteFailed below; a writer that never set found gives the same result through the caller's
    // initial Done.
    case CommandBase::EditFound::Done:
        break;
    }
    return failed(Outcome::WriteFailed, programPath);
}

// What the code page cannot hold is refused before anything is written.
bool encodable(const QString &text)
{
    return Cp1251::canEncode(text);
}

// The text of a file the edit rewrites; a failure fills result.
std::optional<QString> textToEdit(const QString &group, QString &programPath, Result &result)
{
    // programPath is filled first so the caller can report the path even when the read itself
    // fails.
    programPath = groupFile(group);
    if (programPath.isEmpty()) {
        // A group name that cannot name a file (a path, a side file of the folder).
        result = {Outcome::WriteFailed,
                  CommandBase::Folder + QLatin1Char('\\') + group + QStringLiteral(".txt")};
        return std::nullopt;
    }
    // Only readability is checked here: an unreadable file gives Unreadable with its path before
    // any writer runs, while a missing file reads as empty text.
    return readGroupText(group, &result);
}

} // namespace

Message messageFor(const Result &result)
{
    switch (result.outcome) {
    case Outcome::Done:
        return {};
    case Outcome::NotFound:
        return {ErrorTitle, NotFoundText};
    case Outcome::Unreadable:
        // Only the read and write failures carry the path; the other texts need no file to explain
        // them.
        return {ErrorTitle, ReadFailedText + QLatin1Char('\n') + result.path};
    case Outcome::WriteFailed:
        return {ErrorTitle, WriteFailedText + QLatin1Char('\n') + result.path};
    case Outcome::NotEncodable:
        return {ErrorTitle, NotEncodableText};
    case Outcome::BadName:
        return {ErrorTitle, BadNameText};
    }
    return {};
}

QString toEditorText(const QString &fileText)
{
    QString text = fileText;
    // CR LF is replaced before the lone CR, since the other order would turn each CR LF into two
    // line breaks; "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString fromEditorText(const QString &editorText)
{
    QString text = editorText;
    // The text edit's own paragraph and line separators are line breaks too.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    // Every break is first collapsed to one LF, then each LF becomes CR LF, so "a\r\nb\rc\nd" is
    // saved as "a\r\nb\r\nc\r\nd" and no CR LF is doubled.
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

QStringList groupNames()
{
    QStringList names{CommandBase::CommonGroup};
    // The whole-text check keeps an empty or missing list from adding lines; a non-empty list adds
    // every line, blank ones included.
    if (!TextFile::readAll(GroupListPath).isEmpty())
        names += TextFile::readLines(GroupListPath);
    return names;
}

bool groupListEmpty()
{
    return TextFile::readAll(GroupListPath).isEmpty();
}

QString groupFile(const QString &group)
{
    return CommandBase::groupFilePath(group);
}

bool isUsableName(const QString &name)
{
    // A line break would split the head line, so the record could not be found again by that name.
    return !name.isEmpty() && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

std::optional<QString> readGroupText(const QString &group, Result *failure)
{
    const QString path = groupFile(group);
    // A group that names no file reads as an empty text, not a failure, so callers see a group
    // without commands.
    if (path.isEmpty())
        return QString();
    if (TextFile::readState(path) == TextFile::ReadState::Unreadable) {
        if (failure)
            *failure = failed(Outcome::Unreadable, path);
        return std::nullopt;
    }
    return TextFile::readAll(path);
}

QStringList commandNames(const QString &text)
{
    QStringList names;
    const QList<CommandBase::RecordSpan> spans = CommandBase::records(text);
    names.reserve(spans.size());
    for (const CommandBase::RecordSpan &span : spans)
        names.append(span.name);
    return names;
}

std::optional<QString> rawBody(const QString &text, const QString &name)
{
    const std::optional<CommandBase::RecordSpan> span = CommandBase::find(text, name);
    if (!span)
        return std::nullopt;
    // bodyStart and bodyEnd are offsets into text, so the slice is taken unchanged, line endings
    // included.
    return text.mid(span->bodyStart, span->bodyEnd - span->bodyStart);
}

// Each edit goes through the checked rewrite over the version read: a hand edit of the
// group file that lands while the window saves is read again and kept.
Result addCommand(const QString &group, const QString &name, const QString &body)
{
    if (!isUsableName(name))
        return {Outcome::BadName, {}};
    QString path;
    Result result;
    // The text is only read to catch an unreadable file early; the writer reads the file again for
    // its checked rewrite.
    if (!textToEdit(group, path, result))
        return result;
    CommandBase::EditFound found = CommandBase::EditFound::Done;
    // encodable is handed to the writer as its check; a Refused found is reported by edited() as
    // NotEncodable.
    const TextFile::Result written = CommandBase::addCommandRecord(group, name, body, encodable, &found);
    return edited(written, found, path);
}

Result changeCommand(const QString &group, const QString &name, const QString &body)
{
    if (!isUsableName(name))
        return {Outcome::BadName, {}};
    QString path;
    Result result;
    if (!textToEdit(group, path, result))
        return result;
    CommandBase::EditFound found = CommandBase::EditFound::Done;
    const TextFile::Result written = CommandBase::changeCommandRecord(group, name, body, encodable, &found);
    return edited(written, found, path);
}

Result deleteCommand(const QString &group, const QString &name)
{
    QString path;
    Result result;
    if (!textToEdit(group, path, result))
        return result;
    CommandBase::EditFound found = CommandBase::EditFound::Done;
    // A deletion writes no new text, so no encoding check is passed.
    const TextFile::Result written = CommandBase::deleteCommandRecord(group, name, {}, &found);
    return edited(written, found, path);
}

CommandOptions loadOptions()
{
    return CommandOptions::load();
}

Result applyOptions(const CommandOptions &options)
{
    // The folder is made first so the options file can be written when the folder does not exist
    // yet; a failure still shows in the write result.
    TextFile::ensureFolder(CommandBase::Folder);
    // upperCase and trim are stored as the printed numbers 1 or 0, while joint is stored as "1"
    // when set and "2" when not.
    const QStringList lines{VbValues::printForm(options.upperCase ? 1 : 0),
                            options.joint ? QStringLiteral("1") : QStringLiteral("2"),
                            VbValues::printForm(options.trim ? 1 : 0)};
    if (!TextFile::writeLines(OptionsPath, lines))
        return failed(Outcome::WriteFailed, OptionsPath);
    return {};
}

QList<SearchRow> search(const QString &text)
{
    const auto holds = [&text](const QString &group) {
        // An unreadable group counts as holding no match, so it is skipped rather than reported.
        const std::optional<QString> content = readGroupText(group);
        if (!content)
            return false;
        const QStringList names = commandNames(*content);
        for (const QString &name : names) {
            // The match is a case-sensitive prefix: "пр" matches "привет" but not "Привет".
            if (name.startsWith(text))
                return true;
        }
        return false;
    };
    QList<SearchRow> rows;
    if (holds(CommandBase::CommonGroup))
        rows.append({CommandBase::CommonGroup, text});
    // mid(1) drops the first entry, which groupNames() always sets to the common group, so it is
    // not searched twice.
    const QStringList groups = groupNames().mid(1);
    for (const QString &group : groups) {
        if (holds(group)) {
            rows.append({group, text});
            // Only the first matching listed group is kept, so at most two rows come back.
            break;
        }
    }
    return rows;
}

} // namespace CommandEditor

// --- the wizard ----------------------------------------------------------------------------

using namespace CommandEditor;
using CommandBase::AnswerKind;

namespace {

// Record bodies put CR LF between their lines; the type, count and separator markers below frame
// the lines of a random answer.
const QString LineEnd = QStringLiteral("\r\n");
const QString TypeFile = QStringLiteral("Тип: 1");
const QString TypeRecord = QStringLiteral("Тип: 2");
const QString CountPrefix = QStringLiteral("Сообщений: ");
const QString SeparatorEnd = QStringLiteral("**");

// Body lines from n (1-based) to the end, joined by CR LF.
QString bodyLinesFrom(const QString &body, int n)
{
    // n is 1-based: with n = 5 and a body of lines A to F, lines.mid(4) keeps E and F, joined back
    // as "E\r\nF".
    const QStringList lines = body.split(LineEnd);
    return lines.mid(n - 1).join(LineEnd);
}

} // namespace

CommandWizard::CommandWizard(QObject *parent)
    : QObject(parent)
{}

void CommandWizard::startAdd(const QString &group)
{
    m_mode = Mode::Add;
    m_group = group;
    // Add mode has no name until step 1 is filled in, so the previous one is cleared.
    m_name.clear();
}

void CommandWizard::startChange(const QString &group, const QString &name)
{
    m_mode = Mode::Change;
    m_group = group;
    m_name = name;
}

QString CommandWizard::reservedNameRefusal(const QString &name)
{
    // The name is compared upper-cased, so any letter case of a reserved name is refused; the two
    // containment checks also refuse names that merely include those words.
    const QString upper = VbValues::upperCase(name);
    if (upper == QStringLiteral("ИНФОРМАЦИЯ О БОТЕ"))
        return QStringLiteral(
            "Нельзя создать такую команду. Воспользуйтесь окном 'Информация о боте' в меню 'Команды'");
    if (upper == QStringLiteral("НАСТРОЙКИ") || upper == QStringLiteral("ГОЛОСОВАНИЕ"))
        return QStringLiteral("Нельзя создать такую команду.");
    if (upper.contains(QStringLiteral("!ПОГОДА")))
        return QStringLiteral("Нельзя создать такую команду. Используйте подбота погоды.");
    if (upper == QStringLiteral("!КВ"))
        return QStringLiteral("Нельзя создать такую команду. Используйте подбота курса валют.");
    if (upper.contains(QStringLiteral("!BASH")))
        return QStringLiteral("Нельзя создать такую команду. Используйте подбота BASH.");
    return {};
}

bool CommandWizard::nameTaken(const QString &group, const QString &name)
{
    if (const std::optional<QString> text = readGroupText(group)) {
        // The group file lookup passes the letter-case option; the index lookup below compares
        // whole lines exactly.
        if (CommandBase::find(*text, name, CommandOptions::load().upperCase))
            return true;
    }
    // A group name CommandBase does not accept skips the index lookup and leaves the answer false.
    if (!CommandBase::isUsableGroupName(group))
        return false;
    // The per-group-folder layout keeps an index of the group's command names.
    const QString index = CommandBase::Folder + QLatin1Char('\\') + group + QStringLiteral("\\Команды.txt");
    return TextFile::readLines(index).contains(name);
}

CommandWizard::Handover CommandWizard::handOver(const QString &group, const QString &name,
                                                bool overwrite) const
{
    // overwrite is kept only in add mode; in change mode the record is changed anyway, so the flag
    // is always false there.
    return {m_mode, group, name, m_mode == Mode::Add && overwrite};
}

Result CommandWizard::deleteCommand(const QString &group, const QString &name)
{
    const Result result = CommandEditor::deleteCommand(group, name);
    // The signal goes out only after a successful deletion, so the windows never drop a command
    // that is still in the file.
    if (result)
        Q_EMIT commandDeleted(group, name);
    return result;
}

CommandWizard::Answer CommandWizard::answerOf(const QString &body)
{
    Answer answer;
    answer.kind = CommandBase::kindOf(body);
    switch (answer.kind) {
    case AnswerKind::Text:
        answer.text = body;
        break;
    case AnswerKind::File:
        answer.path = CommandBase::bodyLine(body, 2);
        break;
    case AnswerKind::Program:
        answer.program = CommandBase::bodyLine(body, 2);
        answer.seconds = CommandBase::bodyLine(body, 3);
        answer.answerFile = CommandBase::bodyLine(body, 4);
        break;
    case AnswerKind::Download:
        answer.url = CommandBase::bodyLine(body, 2);
        break;
    case AnswerKind::Random: {
        // This reverses bodyOf(): the type line chooses where the answers live, the count loses
        // its prefix and the separator its trailing marker, so a count line "Сообщений: 3" gives
        // "3".
        answer.answersInRecord = CommandBase::bodyLine(body, 2) == TypeRecord;
        QString count = CommandBase::bodyLine(body, 3);
        if (count.startsWith(CountPrefix))
            count = count.mid(CountPrefix.size());
        answer.count = count;
        QString separator = CommandBase::bodyLine(body, 4);
        if (separator.endsWith(SeparatorEnd))
            separator.chop(SeparatorEnd.size());
        answer.separator = separator;
        if (answer.answersInRecord)
            answer.answers = bodyLinesFrom(body, 5);
        else
            answer.answersPath = CommandBase::bodyLine(body, 5);
        break;
    }
    }
    return answer;
}

std::optional<CommandWizard::Answer> CommandWizard::currentAnswer(const Handover &handover)
{
    const std::optional<QString> text = readGroupText(handover.group);
    if (!text)
        return std::nullopt;
    const std::optional<CommandBase::RecordSpan> span =
        CommandBase::find(*text, handover.name, handover.overwrite && CommandOptions::load().upperCase);
    if (!span)
        return std::nullopt;
    return answerOf(CommandBase::bodyOf(*text, *span));
}

QString CommandWizard::refusal(const Answer &answer)
{
    // The terminator closes a record in the file, so no value may contain it.
    const auto forbidden = [](const QString &value) { return value.contains(CommandBase::Terminator); };
    switch (answer.kind) {
    case AnswerKind::Text:
        if (answer.text.isEmpty() || forbidden(answer.text))
            return EmptyOrForbiddenText;
        // Checked after the empty and terminator test, so that refusal wins when both apply.
        if (answer.text.contains(CommandBase::HeadPrefix))
            return HeadInTextText;
        return {};
    case AnswerKind::File:
        if (answer.path.isEmpty())
            return EmptyFieldText;
        return forbidden(answer.path) ? EmptyOrForbiddenText : QString();
    case AnswerKind::Program:
        // seconds must also be a number; a non-numeric value is reported as an empty field.
        if (answer.program.isEmpty() || answer.seconds.isEmpty() || answer.answerFile.isEmpty() ||
            !VbValues::isNumber(answer.seconds))
            return EmptyFieldText;
        if (forbidden(answer.program) || forbidden(answer.seconds) || forbidden(answer.answerFile))
            return EmptyOrForbiddenText;
        return {};
    case AnswerKind::Download:
        if (answer.url.isEmpty())
            return EmptyFieldText;
        return forbidden(answer.url) ? EmptyOrForbiddenText : QString();
    // The first failure is returned, in this order: separator, count parse, count below 1,
    // terminator in the separator, empty source, then terminators in the source and count.
    case AnswerKind::Random: {
        if (answer.separator.isEmpty())
            return NoSeparatorText;
        const std::optional<double> count = VbValues::toNumber(answer.count);
        if (!count)
            return CountLettersText;
        // The count is compared after conversion to float, so any count whose value is below 1
        // gives CountTooSmallText.
        if (float(*count) < 1)
            return CountTooSmallText;
        if (forbidden(answer.separator))
            return SeparatorForbiddenText;
        // Only the source the type selects is checked; the other field is ignored.
        const QString &source = answer.answersInRecord ? answer.answers : answer.answersPath;
        if (source.isEmpty())
            return SourceEmptyText;
        if (forbidden(source) || forbidden(answer.count))
            return EmptyOrForbiddenText;
        return {};
    }
    }
    return {};
}

QString CommandWizard::bodyOf(const Answer &answer)
{
    switch (answer.kind) {
    case AnswerKind::Text:
        return answer.text;
    case AnswerKind::File:
        return CommandBase::FileKind + LineEnd + answer.path;
    case AnswerKind::Program:
        return CommandBase::ProgramKind + LineEnd + answer.program + LineEnd + answer.seconds + LineEnd +
               answer.answerFile;
    case AnswerKind::Download:
        return CommandBase::DownloadKind + LineEnd + answer.url;
    case AnswerKind::Random:
        // A random answer with answers in a file, count 3, separator ";" and path p is written as
        // RandomKind, TypeFile, "Сообщений: 3", ";**" and p on five lines.
        return CommandBase::RandomKind + LineEnd + (answer.answersInRecord ? TypeRecord : TypeFile) +
               LineEnd + CountPrefix + answer.count + LineEnd + answer.separator + SeparatorEnd + LineEnd +
               (answer.answersInRecord ? answer.answers : answer.answersPath);
    }
    return {};
}

Result CommandWizard::save(const Handover &handover, const Answer &answer)
{
    const QString &group = handover.group;
    const QString &name = handover.name;
    // The same check the edits make, done before the body is built or the file is read.
    if (!isUsableName(name))
        return {Outcome::BadName, {}};
    const QString body = bodyOf(answer);
    if (handover.mode == Mode::Change) {
        const Result result = changeCommand(group, name, body);
        if (result)
            Q_EMIT commandChanged(group, name);
        return result;
    }
    if (handover.overwrite) {
        // The operator agreed to replace the command the group already holds.
        Result failure;
        const std::optional<QString> text = readGroupText(group, &failure);
        if (!text)
            return failure;
        if (const std::optional<CommandBase::RecordSpan> span =
                CommandBase::find(*text, name, CommandOptions::load().upperCase)) {
            const Result result = changeCommand(group, span->name, body);
            if (result)
                Q_EMIT commandChanged(group, span->name);
            return result;
        }
    }
    // With no overwrite, or when no record of that name is found any more, the command is added.
    const Result result = addCommand(group, name, body);
    if (result)
        Q_EMIT commandAdded(group, name);
    return result;
}
