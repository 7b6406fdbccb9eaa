/*
 * Carries out the "!add" stage. addAnswerVariant parses the word, the command and the text, checks
 * the sender with AntiSpam and the text with acceptable, then calls addToGroup for every group the
 * list file pairs with that command. addToGroup finds the command's record in the group file and
 * accepts only a random-answer record. It takes the separator from the record and appends the text
 * plus separator to one of two places: the answers file a type 1 record names, or the command's
 * added-answers file. Both paths are measured against limitBytes before anything is written, and
 * reaching the bound in any group makes the stage reply with FullText.
 */
#include "engine/additionalanswers.h"

#include "commands/commandbase.h"
#include "core/linetexts.h"
#include "core/programfolder.h"
#include "engine/antispam.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using CommandBase::ActionPrefix;
using CommandBase::HeadPrefix;
using CommandBase::Terminator;

namespace {

// An answers file named in a record: an absolute path stands as it is, anything else is
// a path inside the program folder (the engine reads it the same way).
TextFile::Result appendToNamedFile(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no answers file")};
    // Both tests must hold for the path to be written as it stands; any other path, absolute by
    // Qt's rules or not, goes through the relative overload of TextFile::append.
    if (QDir::isAbsolutePath(path) && path.startsWith(QLatin1Char('/')))
        return TextFile::append(TextFile::Absolute{path}, text);
    return TextFile::append(path, text);
}

// Everything after the first blank; a line without a blank gives an empty string, so a missing
// type label reads as "not 1".
QString labelValue(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.mid(blank + 1);
}

} // namespace

StageOutcome AdditionalAnswers::addAnswerVariant(MessageState &state)
{
    const QString &message = state.messageText;
    const qsizetype blank = message.indexOf(QLatin1Char(' '));
    // The word must be followed by a blank: a bare "!add" or "!addx ..." falls through to later
    // stages untouched.
    if (blank < 0 || message.left(blank) != Word)
        return StageOutcome::Continue;
    // The command base serves every user: a robot that never answered the question must
    // not write into it.
    if (!AntiSpam::lets(state.senderUin))
        return StageOutcome::Continue;
    const QString rest = message.mid(blank + 1);
    const qsizetype nameEnd = rest.indexOf(QLatin1Char(' '));
    // A name without a text adds nothing.
    if (nameEnd < 0)
        return StageOutcome::Stop;
    const QString command = rest.left(nameEnd);
    const QString text = rest.mid(nameEnd + 1);
    // A refused text still stops the chain: the message was an "!add" and gets no reply.
    if (!acceptable(text))
        return StageOutcome::Stop;

    // Each list line is "<group> <command>", and a command listed for several groups gets the text
    // in each. The call stands before "|| full" so every group is still tried once one has
    // reported Full.
    const QStringList listed = TextFile::readLines(ListPath);
    bool full = false;
    for (const QString &line : listed) {
        const qsizetype split = line.indexOf(QLatin1Char(' '));
        // The whole remainder after the blank is compared, so a line with anything after the
        // command name never matches.
        if (split < 0 || line.mid(split + 1) != command)
            continue;
        full = addToGroup(line.left(split), command, text) == Added::Full || full;
    }
    // No reply when every group added the text, refused it, or none matched.
    if (!full)
        return StageOutcome::Stop;
    state.replyText = FullText;
    return StageOutcome::SendNow;
}

bool AdditionalAnswers::acceptable(const QString &text)
{
    // An added answer must stay one answer: nothing in it may end the record or start another.
    if (text.isEmpty() || text.size() > MaxTextLength || text.contains(Terminator))
        return false;
    // Checked line by line, so that no line of an added answer can start like a record head or an
    // action line.
    const QStringList lines = TextFile::splitLines(text);
    for (const QString &line : lines) {
        if (line.startsWith(HeadPrefix) || line.startsWith(ActionPrefix))
            return false;
    }
    return true;
}

qint64 AdditionalAnswers::limitBytes()
{
    bool ok = false;
    // A missing key, a non-number or a negative value falls back to DefaultLimitBytes. "0" is a
    // valid bound: any entry is longer than zero characters, so every addition is Full.
    const qint64 limit = Addresses::value(LimitKey).value_or(QString()).trimmed().toLongLong(&ok);
    return ok && limit >= 0 ? limit : DefaultLimitBytes;
}

AdditionalAnswers::Added AdditionalAnswers::addToGroup(const QString &group, const QString &command,
                                                       const QString &text)
{
    // Checked again because addToGroup is public and can be reached without addAnswerVariant.
    if (!acceptable(text))
        return Added::NotAdded;
    const QString path = CommandBase::groupFilePath(group);
    if (path.isEmpty())
        return Added::NotAdded;
    const QString file = TextFile::readAll(path);
    const std::optional<CommandBase::RecordSpan> span = CommandBase::find(file, command);
    if (!span)
        return Added::NotAdded;
    const QString body = CommandBase::bodyOf(file, *span);
    if (CommandBase::kindOf(body) != CommandBase::AnswerKind::Random)
        return Added::NotAdded;

    // In a random record's body, the second line carries the type label, the fourth the separator
    // (cut before "**" when present), and the fifth the named file of type 1.
    const QString type = labelValue(CommandBase::bodyLine(body, 2));
    const QString separatorLine = CommandBase::bodyLine(body, 4);
    const qsizetype stars = separatorLine.indexOf(QStringLiteral("**"));
    const QString separator = stars < 0 ? separatorLine : separatorLine.left(stars);
    // A text holding the separator would split into several answers when the pool is read back, so
    // it is refused.
    if (separator.isEmpty() || text.contains(separator))
        return Added::NotAdded;
    // Example: text "Hi" with separator "###" appends "Hi", CR LF, "###", CR LF; the size compared
    // with the bound is this QString's character count.
    const QString entry = text + CrLf + separator + CrLf;
    const qint64 limit = limitBytes();

    if (type == QLatin1String("1")) {
        // An answer of type 1 goes to the file the record names.
        const QString named = CommandBase::bodyLine(body, 5);
        if (named.isEmpty())
            return Added::NotAdded;
        // Resolved as appendToNamedFile resolves it, so the size checked is that of the file about
        // to be appended to. A file not yet there has size 0.
        const QString onDisk = QDir::isAbsolutePath(named) && named.startsWith(QLatin1Char('/'))
                                   ? named
                                   : ProgramFolder::path(named);
        if (QFileInfo(onDisk).size() + entry.size() > limit)
            return Added::Full;
        return appendToNamedFile(named, entry).ok ? Added::Added : Added::NotAdded;
    }
    // Any other record keeps its answers; the added ones go to a file of their own.
    const QString added = CommandBase::addedAnswersPath(group, span->name);
    if (added.isEmpty())
        return Added::NotAdded;
    // This bound covers all added-answers files together, not just this command's file.
    if (addedBytes() + entry.size() > limit)
        return Added::Full;
    // The folder is the path before its last backslash; the append is only tried once that folder
    // exists.
    if (!TextFile::ensureFolder(added.left(added.lastIndexOf(QLatin1Char('\\')))))
        return Added::NotAdded;
    return TextFile::append(added, entry).ok ? Added::Added : Added::NotAdded;
}

qint64 AdditionalAnswers::addedBytes()
{
    qint64 total = 0;
    // Every file under the added-answers folder counts, hidden ones and subfolders included. The
    // total is walked afresh on each addition.
    QDirIterator files(ProgramFolder::path(CommandBase::AddedAnswersFolder), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}
