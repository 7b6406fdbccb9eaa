#pragma once

#include <cstdio>
#include <cstdlib>

namespace Bench {

// A bench's setup write: a run over files that were not written measures nothing.
inline void must(bool written, const char *what = "a setup file")
{
    if (!written) {
        std::fprintf(stderr, "bench: could not write %s\n", what);
        std::abort();
    }
}

} // namespace Bench
