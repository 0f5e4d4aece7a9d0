#!/usr/bin/env bash
# Installs what the tests need (and builds Qt for Windows once), builds everything with warnings
# as errors (for Linux, and for Windows with MinGW-w64), and runs every test, the Windows ones
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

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

# The portable Linux folder in bare Debian 12 and 13 systems (made once with debootstrap, from
# Debian's archive, and kept in /var/cache/furnelle/chroots), on X11 and on Wayland.
scripts/test-portable.sh
