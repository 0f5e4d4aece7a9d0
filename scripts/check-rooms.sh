#!/usr/bin/env bash
# Holds profile/ to its rooms: the search for the prefix (prefix/) and the store (wine/) never
# include each other, and what both use (posix/) includes neither; and every member function is
# named in one case (profile/.clang-tidy), checked by clang-tidy against the clang build's
# compile commands.
#   scripts/check-rooms.sh [BUILD_DIR]   (default build/clang)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/clang}

status=0
crossing() { # room, rooms it must not include
    local room=$1
    shift
    for other in "$@"; do
        # Spelled from profile/ as the rooms spell each other, or by a path up out of the room.
        if grep -nE "#include *[\"<](\.\./)*$other/" "profile/$room"/*; then
            echo "profile/$room/ includes profile/$other/ (above)" >&2
            status=1
        fi
    done
}
crossing prefix wine
crossing wine prefix
crossing posix prefix wine

if [[ ! -f $build/compile_commands.json ]]; then
    echo "no $build/compile_commands.json: configure the clang preset first" >&2
    exit 1
fi
if ! command -v clang-tidy >/dev/null; then
    echo "no clang-tidy: scripts/install-deps.sh test installs it" >&2
    exit 1
fi
mapfile -t sources < <(find profile -name '*.cpp' -not -path 'profile/win32/*' -not -name '*_win32.cpp' | sort)
if ! printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" --header-filter='.*/profile/.*' \
        2>/dev/null; then
    echo "clang-tidy found member functions named in another case (above)" >&2
    status=1
fi
if ((status == 0)); then
    echo "profile/prefix/ and profile/wine/ apart, and the member functions of ${#sources[@]} files in one case."
fi
exit $status
