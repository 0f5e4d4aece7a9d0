#!/usr/bin/env bash
# Runs a Windows test program under Wine in PREFIX, on an X server of its own.
#   run_under_wine.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# Waits for the prefix's Wine processes to end while the display is still there, so that none of
# them is left holding a display that is gone when the next test starts.
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift
exec "$(dirname "$(realpath "$0")")/../support/on_own_display.sh" bash -c 'wine "$@"; status=$?; wineserver -w; exit $status' \
    run_under_wine "$@"
