#pragma once

#include "storage/storage.h"

#include <QString>

#include <optional>
#include <type_traits>

// A write over the version read (a checked rewrite, a removal, a patch) loses only to
// another program's edit that came in between; it is read, made and tried again. The
// tries are bounded, so a writer that never stops cannot hold the event loop: an editor
// saving now and then is outrun at once.
namespace StaleRetry {

constexpr int Tries = 32;

// The text and report when every try lost: a write failure of path.
inline QString givenUp(const QString &path)
{
    const QString error = QStringLiteral("%1 kept changing while it was rewritten").arg(path);
    Storage::instance().report(Storage::Problem::Write, path, error);
    return error;
}

// attempt() reads path, makes the new file and writes it over the version read once: a
// value is the outcome, nullopt means the file changed since the read (read again). When
// every try lost, the failure is reported and failed(error) gives the outcome.
template<typename Attempt, typename Failed>
auto untilSettled(const QString &path, Attempt &&attempt, Failed &&failed) ->
    typename std::invoke_result_t<Attempt &>::value_type
{
    for (int tries = 0; tries < Tries; ++tries) {
        if (auto outcome = attempt())
            return std::move(*outcome);
    }
    return failed(givenUp(path));
}

} // namespace StaleRetry
