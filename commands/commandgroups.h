#pragma once

#include "commands/commandeditor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file logic of the group manager: the group list "\Группы\Все группы.txt" (one
// group a line, in the order added; the built-in group never stands in it) and the
// numbers of each group, kept by GroupNumbers. No widgets here.
namespace CommandGroups {

inline const QString &FilePath = CommandEditor::GroupListPath;
inline const QString Folder = QStringLiteral("\\Группы");

// Why a name cannot become a group, in the order the group manager asks.
enum class NameRefusal {
    None,
    Empty,
    BuiltIn,  // the built-in group, in exactly its spelling
    Unusable, // cannot name a file in the commands folder
};
NameRefusal refusalOf(const QString &name);

// A name that can stand for a file in the commands folder: a group's command file, a
// folder of the per-group layout or a command in it.
bool isUsableFileName(const QString &name);

// The lines of the group list that name a group, in file order.
QStringList groups();

// Appends the group to the list, making the group and command folders first. No command
// file is made: the first command of the group makes it. BadName for a name
// refusalOf() refuses, NotEncodable, Unreadable (the list is there and cannot be read:
// it is never rewritten), WriteFailed.
CommandEditor::Result add(const QString &name);

// Drops every line of that group; the others keep their order. With no line left the list
// goes, and its folder with it unless other files (the numbers) are there. The group's
// command file and its numbers stay. Unreadable, WriteFailed.
CommandEditor::Result remove(const QString &name);

// The numbers of the group, in file order.
QStringList numbersOf(const QString &group);

// Assigns the number, typed with blanks at either end or not, to the group; stored (if
// given) receives the number as written. BadName when it is not a number; WriteFailed
// when the numbers file could not be rewritten (or cannot be read).
CommandEditor::Result addNumber(const QString &typed, const QString &group, QString *stored = nullptr);

// Drops every line of the number, in whichever group. WriteFailed when the file stays.
CommandEditor::Result removeNumber(const QString &number);

} // namespace CommandGroups

// The per-group-folder layout: "\Команды\<group>\Команды.txt" indexes the group's commands,
// one name a line, each with its file "\Команды\<group>\<name>.txt", whose content is
// copied byte for byte and never read. The command import copies single commands between
// two groups; nothing else writes the layout.
namespace CommandImport {

inline const QString IndexName = QStringLiteral("Команды");

// "\Команды\<group>\<name>.txt"; empty when either cannot name a file.
QString commandFile(const QString &group, const QString &name);
QString indexFile(const QString &group);

// The names of the group's index, in file order; empty when there is none.
QStringList commands(const QString &group);

enum class Refusal {
    None,
    Incomplete, // no command, source or target: nothing to do
    SameGroup,
    NoSource, // the command's file is not there, or a name cannot name a file
};

// One copy, read before the operator is asked whether a listed command is replaced: what
// is written afterwards is the source file as it was then.
struct Copy
{
    QString source;
    QString target;
    QString name;
    Refusal refusal = Refusal::None;
    CommandEditor::Result read; // Unreadable when the target's index cannot be read
    QByteArray content;         // the source command's file
    bool listed = false;        // the target's index names it: the copy only replaces its file
    explicit operator bool() const { return refusal == Refusal::None && bool(read); }
};
Copy prepare(const QString &source, const QString &target, const QString &name);

// Writes a prepared copy: the command's file in the target folder, replacing one of that
// name, then (unless listed) its line in the target's index, so an index line never names
// a file that is not there. WriteFailed with the file that could not be written.
CommandEditor::Result carryOut(const Copy &copy);

} // namespace CommandImport
