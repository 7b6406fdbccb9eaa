#include "records/visiblelist.h"

#include "files/visiblelistfile.h"
#include "storage/textfile.h"

namespace VisibleList {

QStringList load()
{
    return TextFile::readLines(VisibleListFile::Path);
}

AddResult add(const QString &entry)
{
    if (entry.isEmpty())
        return AddResult::Empty;
    if (load().contains(entry))
        return AddResult::Duplicate;
    return TextFile::appendLine(VisibleListFile::Path, entry) ? AddResult::Added : AddResult::WriteFailed;
}

bool remove(const QString &entry)
{
    // Nothing to take (a file that cannot be read included): the file stays. Made over
    // the version read, so entries added meanwhile stay.
    const TextFile::Result result = TextFile::updateLines(
        VisibleListFile::Path, [&entry](QStringList &lines) { return lines.removeAll(entry) > 0; },
        TextFile::Option::RemovedWhenEmpty);
    return result || (result.error.isEmpty() &&
                      TextFile::readState(VisibleListFile::Path) != TextFile::ReadState::Unreadable);
}

} // namespace VisibleList
