#!/usr/bin/env bash
# Runs a command on an X server of its own, and ends the server when the command ends.
#   on_own_display.sh [-s WIDTHxHEIGHT] COMMAND [ARGUMENTS...]    (the screen is 1024x900 unless -s)
# Xvfb takes the display number itself (-displayfd), locking it as it does so, so that no two
# servers started at once can be handed the same one; the server is asked once it has named it,
# and the command starts only after it answers. It listens on no network port and has no cookie:
# only this machine's users reach it. Exits with the command's exit code, or 1 if the server did
# not start.
set -uo pipefail

size=1024x900
if [ "${1:-}" = -s ]; then
    size=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: on_own_display.sh [-s WIDTHxHEIGHT] COMMAND [ARGUMENTS...]" >&2; exit 2; }

scratch=$(mktemp -d)
server=
command=
cleanup() {
    [ -z "$command" ] || kill "$command" 2>/dev/null
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# ctest ends a test that runs too long with SIGTERM (or SIGKILL): the command goes with it.
trap 'exit 143' TERM
trap 'exit 130' INT

# The server writes the number once it is ready for clients; reading the pipe waits for that, or
# for the server's end, which closes it.
mkfifo "$scratch/display"
# -noreset: by default the server resets when its last client leaves, and drops a client that
# connects meanwhile; the program connects once to see whether the display opens, then again
# through Qt, which so found no display now and then, more often on a busy machine.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
server=$!
read -r number <"$scratch/display"
if [ -z "${number:-}" ] || ! DISPLAY=:$number XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then
    cat "$scratch/xvfb.log" >&2
    echo "on_own_display.sh: Xvfb did not start" >&2
    exit 1
fi

# In the background, so that the traps above run while it does.
env -u XAUTHORITY DISPLAY=":$number" "$@" &
command=$!
wait "$command"
status=$?
command=
exit "$status"
