#!/usr/bin/env bash
# Checks that every C++ file of the sources is as clang-format (.clang-format) lays it out, and
# names each one that is not; `clang-format -i FILE` then lays it out. CLANG_FORMAT names another
# clang-format than the one on PATH: other versions lay some lines out otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

# The files git tracks; in sources without git's records, every C++ file outside the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
fi

# One run over all of them: clang-format names each file it would change in its messages.
report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
if [ "$status" -ne 0 ]; then
    mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
        <<<"$report" | sort -u)
    if [ ${#unformatted[@]} -eq 0 ]; then
        echo "$report" >&2
        exit "$status"
    fi
    echo "Not laid out as .clang-format says (clang-format -i FILE lays one out):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "All ${#files[@]} C++ files are laid out as .clang-format says."
