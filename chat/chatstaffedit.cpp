/*
 * Turns the administration page's staff edits into changes of the staff role file and keeps
 * InvisibleList in step with them. Typed numbers pass acceptedNumber first, so the file always
 * gets the normalized form. add() clears any invisibility line left for the number before it
 * appends "role:number". remove() rewrites the file through TextFile::updateLines and then clears
 * the number's invisibility line.
 */
#include "chat/chatstaffedit.h"

#include "chat/chatinvisiblefile.h"
#include "chat/chatreference.h"
#include "storage/textfile.h"

QString ChatStaffEditor::roleWord(Role role)
{
    // Premoderator breaks out of the switch, so the return after it also covers any value outside
    // the three enumerators.
    switch (role) {
    case Role::Administrator:
        return ChatStaff::Administrator;
    case Role::Moderator:
        return ChatStaff::Moderator;
    case Role::Premoderator:
        break;
    }
    return ChatStaff::Premoderator;
}

QStringList ChatStaffEditor::numbers(Role role)
{
    QStringList result;
    for (const ChatStaff::Entry &entry : ChatStaff::entries()) {
        // Any role word other than the administrator's and the moderator's falls through to
        // premoderator, so an unknown word in the file still shows up in one list.
        Role listed = Role::Premoderator;
        if (entry.role == ChatStaff::Administrator)
            listed = Role::Administrator;
        else if (entry.role == ChatStaff::Moderator)
            listed = Role::Moderator;
        if (listed == role)
            result.append(entry.uin);
    }
    return result;
}

std::optional<QString> ChatStaffEditor::acceptedNumber(const QString &typed)
{
    // Example: " 007 " trims to "007", passes the digit test, becomes the value 7 and is returned
    // as "7"; "0" and "-5" are refused.
    const QString digits = typed.trimmed();
    // The 12-digit cap lets toLongLong read the value without overflowing a qlonglong, before the
    // range check below.
    if (digits.isEmpty() || digits.size() > 12)
        return std::nullopt;
    for (const QChar c : digits) {
        // Only ASCII 0 to 9 pass, so signs, blanks inside the number and other scripts' digits are
        // refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qlonglong value = digits.toLongLong();
    if (value < 1 || value > 2147483647LL)
        return std::nullopt;
    return QString::number(value);
}

ChatStaffEditor::AddResult ChatStaffEditor::add(Role role, const QString &typed)
{
    const std::optional<QString> number = acceptedNumber(typed);
    if (!number)
        return AddResult::NotAccepted;
    // The comparison uses the normalized number, so typing "0042" finds a stored "42" as a
    // duplicate.
    for (const ChatStaff::Entry &entry : ChatStaff::entries()) {
        if (entry.uin == *number)
            return AddResult::Duplicate;
    }
    // A role starts seen: a line left from an earlier role would hide him at once.
    if (InvisibleList::contains(*number) && !InvisibleList::remove(*number))
        return AddResult::Failed;
    // Example: Moderator and "123" give the moderator's role word, then ":", then "123".
    const QString line = roleWord(role) + QLatin1Char(':') + *number;
    return TextFile::appendLine(ChatStaff::FilePath, line) ? AddResult::Added : AddResult::Failed;
}

bool ChatStaffEditor::remove(const QString &number)
{
    // An empty number would match every line whose number part is empty, so it is refused before
    // the file is touched.
    if (number.isEmpty())
        return false;
    // Over the version read: staff lines added meanwhile stay.
    const auto dropNumber = [&number](QStringList &lines) {
        QStringList kept;
        bool dropped = false;
        for (const QString &line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // A line without a colon is compared whole, so a bare number on its own line is
            // dropped as well.
            const QString lineNumber = colon < 0 ? line : ChatStaff::numberAfter(line, colon);
            if (lineNumber == number)
                dropped = true;
            else if (!line.isEmpty())
                kept.append(line);
        }
        lines = kept;
        return dropped;
    };
    if (!TextFile::updateLines(ChatStaff::FilePath, dropNumber))
        return false;
    // Hiding is a right of the staff: without a role the number is seen again. A line
    // that stays (a refused write) hides nobody all the same.
    if (InvisibleList::contains(number))
        (void)InvisibleList::remove(number);
    return true;
}
