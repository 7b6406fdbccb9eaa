#pragma once

#include <QString>

// What a killed run left for the start to take in: the rewrites it recorded in the
// bot's own folder (RewriteJournal), then the journals of its appends (AppendJournal).
// Only what the bot recorded is acted on; no name is judged by its look. Run only with
// the program folder's lock held.
namespace Leftovers {

// What a new file's name adds to its target's name, before six random characters, where
// it cannot be made in the bot's own folder (a file outside the program folder).
inline constexpr char NewFileMark[] = ".new-";

// Takes in the rewrite journal of the bot's folder in folder, then replays every append
// journal in folder and the folders under it, as deep as the program folder's files lie
// (links are not followed). Returns how many files were put back or removed.
int recover(const QString &folder);

} // namespace Leftovers
