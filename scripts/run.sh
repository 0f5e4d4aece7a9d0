#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset default
cmake --build --preset default

program=build/default/shell/furnelle
if [ ! -x "$program" ]; then
    echo "The window is not built yet; only the profile store exists so far." >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. On a machine without one, run it under Xvfb:" >&2
    echo "  xvfb-run -a $program" >&2
    exit 1
fi
exec "$program"
