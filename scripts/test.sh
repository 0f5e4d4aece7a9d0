#!/usr/bin/env bash
# Installs what the tests need (and builds Qt for Windows once), checks the layout of the C++
# files, builds everything with warnings as errors (for Linux, and for Windows with MinGW-w64),
# and runs every test, the Windows ones under Wine; then builds everything with clang, runs the
# store's tests and the fault suite again under AddressSanitizer with UBSan and ThreadSanitizer,
# and runs the portable Linux folder in bare Debian systems (docs/testing.md says what each stage
# costs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

# Every C++ file laid out as .clang-format says: the cheapest check first.
scripts/check-format.sh

# The Windows build first, tested under Wine: the Linux tests compare its saves with their own.
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw

# The whole Windows program, its zip and its installer, and the installed program under Wine.
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

# The Linux build, whose tests run the mingw build's saves (every preset builds into
# build/<preset>) to compare them with their own.
cmake --preset ci -DFURNELLE_WINDOWS_SAVER="$PWD/build/mingw/tests/profile/save_same_inputs.exe"
cmake --build --preset ci
ctest --preset ci

# Everything, the window too, with clang and warnings as errors: clang sees faults g++ does not,
# such as a view of a temporary that dies before it (-Wdangling-gsl).
cmake --preset clang
cmake --build --preset clang
# The search and the store apart, and one naming case in the profile, from clang's view of it.
scripts/check-rooms.sh build/clang

# The store's tests and the fault suite with the store and the tests built with a sanitizer:
# memory and undefined behaviour, then data races between the threads of the check in pieces.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

# The portable Linux folder in bare Debian 12 and 13 systems (made once with debootstrap, from
# Debian's archive, and kept in /var/cache/furnelle/chroots), on X11 and on Wayland, with EGL
# and without; and in a bare Debian 11, whose glibc is too old for it.
scripts/test-portable.sh
