/*
 * Shared line helpers for the chat's state files. Each one goes straight to TextFile, so every
 * call sees the file as it stands now. Readers drop empty lines, and a line that is not a valid
 * UIN entry is reported with a 1-based line number. Writers rewrite whole files, remove a file
 * once nothing is left in it, or append over the version they read.
 */
#include "chat/chatfilecommon.h"

#include "core/cp1251.h"
#include "session/incomingreader.h"

#include <QRegularExpression>

void ChatFiles::reportSkipped(const QString &path, qsizetype index, QStringView line, const QString &why)
{
    TextFile::reportSkippedLine(path, int(index + 1), line, why);
}

QString ChatFiles::storedForm(const QString &text)
{
    // A text Windows-1251 cannot hold goes through an encode and decode round trip, so it compares
    // equal to what a later read of the file gives back; trailing blanks are then chopped.
    QString stored = Cp1251::canEncode(text) ? text : Cp1251::decode(Cp1251::encode(text));
    while (stored.endsWith(QLatin1Char(' ')))
        stored.chop(1);
    return stored;
}

QString ChatFiles::uinOf(const QString &line)
{
    // A line with no blank has no UIN here: "12345" alone gives an empty string, not the line.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.left(blank);
}

QStringList ChatFiles::filledLines(const QString &path)
{
    QStringList lines = TextFile::readLines(path);
    lines.removeAll(QString());
    return lines;
}

bool ChatFiles::rewriteOrRemove(const QString &path, const QStringList &lines, TextFile::Options options)
{
    // With nothing left the file is removed rather than written empty; success means the file is
    // gone, so a remove that fails gives false.
    if (lines.isEmpty()) {
        TextFile::remove(path);
        return !TextFile::exists(path);
    }
    return bool(TextFile::writeLines(path, lines, options));
}

bool ChatFiles::startOrAppend(const QString &path, const QString &line, const QString &lead)
{
    return bool(TextFile::updateText(path, [&](QString &text) {
        // An empty or missing file starts with lead; a text without a final line end gets CR LF
        // first, so the new line does not join the last one.
        if (text.isEmpty())
            text = lead;
        else if (!text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
            text += QLatin1String("\r\n");
        text += TextFile::oneLine(line) + QLatin1String("\r\n");
        return true;
    }));
}

bool ChatFiles::updateFilled(const QString &path, const std::function<bool(QStringList &lines)> &change,
                             TextFile::Options options)
{
    return bool(TextFile::updateLines(
        path,
        [&](QStringList &lines) {
            // Empty lines are dropped before change sees them, so the rewrite drops them too.
            lines.removeAll(QString());
            return change(lines);
        },
        options));
}

bool ChatFiles::isUinEntry(const QString &path, qsizetype index, const QString &line, const QString &uin)
{
    // Senders are checked as they arrive, so nothing else was ever written here.
    if (uin.size() <= 15 && IncomingReader::isValidUin(uin.toLatin1()) &&
        TextFile::lineTrouble(line).isEmpty())
        return true;
    // Every refusal goes to the operator with the not-a-number reason as its why.
    reportSkipped(path, index, line, TextFile::notANumber(uin));
    return false;
}

QSet<QString> ChatFiles::uinSet(const QString &path)
{
    QSet<QString> uins;
    forFilledLines(path, [&](qsizetype n, const QString &line) {
        // The whole line must be the UIN: a line with anything after the number is refused and
        // reported.
        if (isUinEntry(path, n, line, line))
            uins.insert(line);
    });
    return uins;
}

bool RoomNumber::isValid(const QString &room)
{
    // Built once; accepts "5", "-3" or "+2,5" and refuses "5." or "5a", since a fraction needs
    // digits after its mark.
    static const QRegularExpression grammar(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    return grammar.match(room).hasMatch();
}
