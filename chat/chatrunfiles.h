#pragma once

// The per-run files: member list, room member files, room queues.
namespace ChatRunFiles {
// Deletes all of them (start-up after an unclean end, exit).
void removeAll();
} // namespace ChatRunFiles
