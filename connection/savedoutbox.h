#pragma once

#include <QString>

class IcqSession;

// What waits to go out when the program stops, kept in the bot's own folder and sent after
// the next start: each text once, in its order, as far as it had gone, unless it has then
// waited longer than the outbox lets anything wait.
namespace SavedOutbox {

inline const QString FilePath = QStringLiteral("\\.korvane\\outbox.txt");

// Writes what waits in every slot's outbox; how many texts. The connection log says so.
int save(const IcqSession &session);
// Reads what the last stop kept, removes the file, and puts each text back in its slot's
// outbox; the connection log says how many will go and how many were too old.
struct Restored
{
    int kept = 0;
    int tooOld = 0;
};
Restored restore(IcqSession &session);

} // namespace SavedOutbox
