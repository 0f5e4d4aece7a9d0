#!/usr/bin/env bash
# Runs a Windows test program under Wine in PREFIX, on a private Xvfb display.
#   run_under_wine.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# Waits for the prefix's Wine processes to end while the display is still there, so that none of
# them is left holding a display that is gone when the next test starts.
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift
exec xvfb-run -a -s "-screen 0 1024x900x24" bash -c 'wine "$@"; status=$?; wineserver -w; exit $status' \
    run_under_wine "$@"
