#!/usr/bin/env bash
# Checks that every C++ source and header of the project is formatted as .clang-format
# says, with the clang-format that packages.txt installs (Debian 12: version 14).
#   scripts/format.sh          lists the files that differ and fails if there is one
#   scripts/format.sh --fix    formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then
        formatter="$candidate"
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "format.sh: clang-format is not installed (packages.txt lists it)" >&2
    exit 2
fi
if ! "$formatter" --version | grep -q "version 14\."; then
    echo "format.sh: $("$formatter" --version) is not version 14, which the tree is formatted with" >&2
    exit 2
fi

# The project's own sources: every folder but the build trees.
mapfile -d '' files < <(find . \( -name 'build*' -o -name '.git' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi

# Checked in parallel, sixteen files a run; a run that fails checks its files one by one
# and names each that differs in one short line.
differ=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc 2>/dev/null || echo 2)" sh -c '
        formatter=$0
        "$formatter" --dry-run --Werror "$@" >/dev/null 2>&1 && exit 0
        for file; do
            "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "${file#./}"
        done' "$formatter" |
    sort)
if [ -n "$differ" ]; then
    echo "format.sh: $(echo "$differ" | wc -l) file(s) differ from .clang-format; scripts/format.sh --fix formats them:" >&2
    echo "$differ" | sed 's/^/  /' >&2
    exit 1
fi
echo "format.sh: ${#files[@]} files formatted as .clang-format says"
