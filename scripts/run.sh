#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its window. What you save there goes
# into your Wine prefix ($WINEPREFIX, or ~/.wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset default
cmake --build --preset default

program=build/default/shell/furnelle
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. On a machine without one, run it under Xvfb (apt-get install xvfb x11-utils):" >&2
    echo "  tests/support/on_own_display.sh $program" >&2
    echo "or take a picture of the window: scripts/screenshot.sh OUT.png" >&2
    exit 1
fi
exec "$program"
