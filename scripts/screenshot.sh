#!/usr/bin/env bash
# Starts the real program on an X server of its own (Xvfb) and saves a PNG of its window.
#   scripts/screenshot.sh [OUT.png]     (default: docs/screenshot.png)
# The program runs in a throwaway Wine prefix, so nothing it could write reaches yours.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
program=${FURNELLE_PROGRAM:-build/default/shell/furnelle}

if [ ! -x "$program" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default
fi
for tool in Xvfb xdpyinfo xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool: scripts/install-deps.sh test" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Inside Xvfb: start the program, wait for its window to be drawn, grab it, then stop it.
cat >"$scratch/shoot.sh" <<'INNER'
set -euo pipefail
"$1" &
pid=$!
window=$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Furnelle$' | head -n 1)
# The window is mapped before it is first painted.
sleep 1
import -window "$window" "$2"
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
mkdir -m 700 "$scratch/runtime"
XDG_RUNTIME_DIR="$scratch/runtime" WINEPREFIX="$scratch/prefix" tests/support/on_own_display.sh \
    bash "$scratch/shoot.sh" "$(realpath "$program")" "$out"
echo "Saved $out"
