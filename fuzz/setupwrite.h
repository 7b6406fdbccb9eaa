#pragma once

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

// A fuzz target's setup write: a run over files that were not written tries nothing.
inline void must(bool written, const char *what = "a setup file")
{
    if (!written) {
        std::fprintf(stderr, "fuzz: could not write %s\n", what);
        std::abort();
    }
}

} // namespace Fuzz
