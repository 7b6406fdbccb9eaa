#pragma once

#include <QString>

// New files of the layer's own naming that a killed run left beside their targets: a
// rewrite's or a fold's copy not yet in place (a partial message log, a copy of a list
// that holds passwords). Nothing reads them; the start removes them. A rewrite put in
// place before its data was durable keeps the version it replaced until it is (see
// AtomicWrite::NewFile::commit()): the start puts such a version back, as the new one
// may be cut. A folder's journal of appends (AppendJournal) is replayed after them.
namespace Leftovers {

// What a new file's name adds to its target's name, before six random characters.
inline constexpr char NewFileMark[] = ".new-";
// The same for the kept version of a file a rewrite replaced (a second name of it), and
// for the mark that no file was there before a rewrite made one; both names are hidden
// (a dot before the target's name).
inline constexpr char KeptMark[] = ".old-";
inline constexpr char NoneMark[] = ".none-";

// Whether a file named name is such a copy. Copies of earlier versions were named by six
// random letters and digits alone: one is taken for a copy only when its target, a text
// file, journal or log, is there beside it (targetExists) and the six are not a plain
// lower-case word (so "список.txt.backup" stays).
bool isLeftover(const QString &name, bool targetExists);

// Removes every such copy in folder and the folders under it, as deep as the program
// folder's files lie (links are not followed), and puts every kept version back in its
// target's place (a file made where none was goes). Returns how many went.
int removeUnder(const QString &folder);

} // namespace Leftovers
