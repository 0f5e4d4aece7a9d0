#!/usr/bin/env bash
# Starts the real program under a private Xvfb and saves a PNG of its window.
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
for tool in xvfb-run xdotool import; do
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
# The first paint follows the map; a grab that waits for the event queue to drain sees it.
for _ in 1 2 3 4 5; do xdotool sleep 0.2; done
import -window "$window" "$2"
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
WINEPREFIX="$scratch/prefix" xvfb-run -a -s "-screen 0 1024x900x24" \
    bash "$scratch/shoot.sh" "$(realpath "$program")" "$out"
echo "Saved $out"
