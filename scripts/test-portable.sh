#!/usr/bin/env bash
# The portable Linux folder where no Qt is installed: bare Debian 12 and 13 systems, made with
# debootstrap --variant=minbase (no X, no fonts, no Qt), run it on an X display and on a Wayland
# compositor of the host's, whose sockets are all they are given.
#   scripts/test-portable.sh [TARBALL]   (without one, scripts/build-portable.sh makes it)
# Each run saves a name into a wineboot prefix, which Wine on the host reads back: on X11 (Xvfb)
# with the X server's own mouse and keyboard (xdotool); on Wayland, where a headless compositor
# takes no input from outside, through the accessibility bus (AT-SPI), as a screen reader would,
# after checking that the window opened on Qt's wayland platform with neither DISPLAY nor
# QT_QPA_PLATFORM set and that weston's screenshot shows it drawn. Each system also gets the
# sentence of a start without any display, and the menu entry that install.sh --user adds and
# removes.
# The systems are kept in $FURNELLE_CHROOTS (/var/cache/furnelle/chroots unless set) for the
# next run; making one needs root and Debian's archive.
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
mirror=${FURNELLE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
chroots=${FURNELLE_CHROOTS:-/var/cache/furnelle/chroots}
read -r -a suites <<<"${FURNELLE_SUITES:-bookworm trixie}"

scratch=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch" "${a11y:-}"
}
trap cleanup EXIT

passed=0
failed=0
pass() {
    echo "PASS: $*"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL: $*" >&2
    failed=$((failed + 1))
}

# --- The folder ------------------------------------------------------------------------------------
if [ $# -ge 1 ]; then
    tarball=$(realpath "$1")
else
    rm -rf "$source/build/portable-dist"
    "$source/scripts/build-portable.sh" "$source/build/portable-dist"
    tarball=$(find "$source/build/portable-dist" -name 'furnelle-*-linux-x86_64.tar.xz')
fi
name=$(basename "$tarball" .tar.xz)
tar -xJf "$tarball" -C "$scratch"
folder=$scratch/$name
[ -x "$folder/furnelle" ] || { echo "FAIL: $tarball holds no $name/furnelle" >&2; exit 1; }

# --- The bare systems, made once -----------------------------------------------------------------
mkdir -p "$chroots"
exec 9>"$chroots/.lock"
flock 9
# Both at once: each spends most of its time waiting for the archive.
making=()
for suite in "${suites[@]}"; do
    root=$chroots/$suite
    [ -d "$root" ] && continue
    if [ "$(id -u)" -ne 0 ]; then
        echo "FAIL: making the bare $suite system in $chroots needs root (debootstrap)" >&2
        exit 1
    fi
    echo "Making a bare Debian $suite in $root (debootstrap --variant=minbase, from $mirror)"
    rm -rf "$root.new"
    debootstrap --variant=minbase "$suite" "$root.new" "$mirror" >"$scratch/debootstrap-$suite.log" 2>&1 &
    making+=("$suite:$!")
done
unmade=0
for entry in "${making[@]}"; do
    suite=${entry%%:*}
    root=$chroots/$suite
    if ! wait "${entry#*:}"; then
        tail -n 5 "$scratch/debootstrap-$suite.log" >&2
        echo "FAIL: debootstrap could not make Debian $suite from $mirror (is Debian's archive reachable?)" >&2
        rm -rf "$root.new"
        unmade=1
        continue
    fi
    # Its downloads and package lists are of no use to these runs.
    rm -rf "$root.new"/var/cache/apt/archives/*.deb "$root.new"/var/lib/apt/lists/*_Packages
    mv "$root.new" "$root"
done
[ "$unmade" -eq 0 ] || exit 1
flock -u 9
for suite in "${suites[@]}"; do
    # The point of the test: nothing the folder carries is on the system.
    extra=$(cd "$chroots/$suite" && find usr etc \( -name 'libQt6*' -o -name 'libxcb.so*' -o -name 'libX11.so*' \
        -o -name 'libwayland-client.so*' -o -name 'libfontconfig.so*' -o -name '*.ttf' -o -name '*.otf' \) -print)
    if [ -n "$extra" ]; then
        fail "the $suite system is not bare: $extra"
    fi
done

# --- The displays, on the host ---------------------------------------------------------------------
exec 8>"$scratch/display"
Xvfb -displayfd 8 -screen 0 1024x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
exec 8>&-
display=:$(head -n 1 "$scratch/display")
[ "$display" != : ] || { cat "$scratch/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }

wayland_runtime=$scratch/wayland-runtime
mkdir -m 700 "$wayland_runtime"
wayland_socket=furnelle-portable
XDG_RUNTIME_DIR=$wayland_runtime weston --backend=headless-backend.so --use-pixman --width=1024 \
    --height=900 --debug --idle-time=0 --socket="$wayland_socket" >"$scratch/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$wayland_runtime/$wayland_socket" ] && break; sleep 0.1; done
[ -S "$wayland_runtime/$wayland_socket" ] || { cat "$scratch/weston.log" >&2; echo "FAIL: weston did not start" >&2; exit 1; }

# The session bus and the accessibility bus, whose address names a path under /tmp: the bare
# system has the same path, on its own /tmp.
a11y=$(mktemp -d /tmp/furnelle-a11y.XXXXXX)
chmod 700 "$a11y"
dbus-daemon --session --address="unix:path=$a11y/bus" --nofork >"$scratch/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$a11y/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$a11y/bus
XDG_RUNTIME_DIR=$a11y /usr/libexec/at-spi-bus-launcher --launch-immediately >"$scratch/a11y.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$a11y/at-spi/bus" ] && break; sleep 0.1; done
[ -S "$a11y/at-spi/bus" ] || { cat "$scratch/a11y.log" >&2; echo "FAIL: the accessibility bus did not start" >&2; exit 1; }

# --- A wineboot prefix, one copy per save ------------------------------------------------------------
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$scratch/prefix wineboot --init >/dev/null 2>&1
# The program refuses to save while Wine runs in the prefix; the copies start with it ended.
WINEPREFIX=$scratch/prefix wineserver -w
[ -f "$scratch/prefix/user.reg" ] || { echo "FAIL: wineboot made no prefix" >&2; exit 1; }
player0='HKCU\Software\Epic MegaGames\Jazz Jackrabbit 2 Special Edition\1.24\Player0'

# Runs COMMAND... in the bare system SUITE, as a player's own session would have it: a user who is
# not root (the run's files, made by the host's root, are that user's), HOME and the runtime
# folder of its own, the folder read-only, the host's displays only through their sockets. RUN
# names a folder of this run's, with the prefix at prefix/. The system's processes stay in view,
# as in a player's session: the program refuses to save in a sandbox with processes of its own,
# where it cannot see a wineserver. With no init of bwrap's between, --info-fd names the program.
# The Wayland runs stay root: D-Bus takes a client's word for its user id only where it is the
# same as the kernel's, which a user namespace changes.
in_system() {
    local suite=$1 run=$2 player=(--unshare-user --uid 1000 --gid 1000)
    [ -z "${as_root:-}" ] || player=()
    shift 2
    mkdir -p "$run/home" "$run/runtime"
    chmod 700 "$run/runtime"
    bwrap "${player[@]}" \
        --ro-bind "$chroots/$suite" / --dev /dev --proc /proc --tmpfs /tmp \
        --ro-bind "$folder" "/tmp/$name" --bind "$run/home" /tmp/home --bind "$run/runtime" /tmp/runtime \
        --bind-try "$run/prefix" /tmp/prefix --ro-bind /tmp/.X11-unix /tmp/.X11-unix \
        --clearenv --setenv PATH /usr/bin:/bin --setenv HOME /tmp/home --setenv USER player \
        --setenv XDG_RUNTIME_DIR /tmp/runtime --setenv WINEPREFIX /tmp/prefix --setenv LANG C.UTF-8 \
        --die-with-parent "$@"
}

# Waits until the process PID has mapped every file named (by the end of its path), or has ended;
# unmapped names those it has not.
mapped() {
    local pid=$1 file
    shift
    for _ in $(seq 300); do
        if ! kill -0 "$pid" 2>/dev/null; then
            unmapped=" anything more: the program ended"
            return 1
        fi
        unmapped=
        for file; do grep -q "$file\$" "/proc/$pid/maps" 2>/dev/null || unmapped+=" $file"; done
        [ -z "$unmapped" ] && return 0
        sleep 0.1
    done
    return 1
}
unmapped=

child_pid() {
    for _ in $(seq 100); do
        sed -n 's/.*"child-pid": *\([0-9]*\).*/\1/p' "$1" 2>/dev/null | grep . && return 0
        sleep 0.1
    done
    return 1
}

# Passes WHAT, saying HOW, when Wine reads back from $run's prefix the name $typed that the program
# saved there; fails saying what Wine reads otherwise. Waits for the save first, then ends Wine.
check_read_back() {
    local what=$1 how=$2 read_back
    for _ in $(seq 100); do
        grep -qF "\"Name\"=\"$typed\"" "$run/prefix/user.reg" && break
        sleep 0.1
    done
    read_back=$(WINEPREFIX=$run/prefix wine reg query "$player0" /v Name 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Name *REG_SZ *//p')
    WINEPREFIX=$run/prefix wineserver -k 2>/dev/null || true
    if [ "$read_back" = "$typed" ]; then
        pass "$what: $how, and Wine reads it back"
    else
        fail "$what: Wine reads back \"$read_back\" for Player0's name, not \"$typed\": $(cat "$run.log")"
    fi
}

drawn_with="/tmp/$name/fonts/ComicNeue-Bold.otf /tmp/$name/fonts/LiberationSans-Regular.ttf /tmp/$name/fonts/Inter-Black.otf /tmp/$name/plugins/imageformats/libqjpeg.so"

for suite in "${suites[@]}"; do
    # --- No display: the sentence, and 1 ------------------------------------------------------
    run=$scratch/$suite-none
    set +e
    in_system "$suite" "$run" "/tmp/$name/furnelle" >"$run.out" 2>"$run.err"
    status=$?
    set -e
    if [ "$status" -eq 1 ] && [ "$(cat "$run.err")" = "Furnelle needs a graphical desktop, and no X11 or Wayland display could be opened here." ]; then
        pass "$suite, no display: exits with 1 saying it needs a graphical desktop"
    else
        fail "$suite, no display: exit code $status, standard error: $(cat "$run.err")"
    fi

    # --- X11: the name is saved with the mouse and keyboard, and Wine reads it back --------------
    run=$scratch/$suite-x11
    mkdir -p "$run"
    cp -a "$scratch/prefix" "$run/prefix"
    typed="Jazz|$suite"
    in_system "$suite" "$run" --info-fd 7 --setenv DISPLAY "$display" "/tmp/$name/furnelle" \
        7>"$run.info" >"$run.log" 2>&1 &
    pids+=($!)
    pid=$(child_pid "$run.info") || pid=
    unmapped=
    window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Furnelle$' 2>/dev/null | head -n 1) || true
    # shellcheck disable=SC2086 # the list of files is split on purpose
    if [ -z "$pid" ] || [ -z "$window" ] || ! mapped "$pid" "/tmp/$name/plugins/platforms/libqxcb.so" $drawn_with; then
        fail "$suite, X11: the window did not open from the folder (not loaded:${unmapped:- the program did not start}): $(cat "$run.log")"
    else
        # The name box and its save button, in the window's own coordinates (ui/Unit1.ui).
        DISPLAY=$display xdotool mousemove --window "$window" 164 234 click 1 sleep 0.3 \
            type --delay 30 "$typed"
        DISPLAY=$display xdotool mousemove --window "$window" 164 264 click 1
        check_read_back "$suite, X11" "the window opened from the folder, saved \"$typed\""
    fi
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi

    # --- Wayland: the window opens natively and is drawn ---------------------------------------
    run=$scratch/$suite-wayland
    mkdir -p "$run/shots-before" "$run/shots"
    cp -a "$scratch/prefix" "$run/prefix"
    typed="Jazz|$suite-wayland"
    (cd "$run/shots-before" && XDG_RUNTIME_DIR=$wayland_runtime WAYLAND_DISPLAY=$wayland_socket weston-screenshooter)
    as_root=1 in_system "$suite" "$run" --info-fd 7 --bind "$wayland_runtime/$wayland_socket" "/tmp/runtime/$wayland_socket" \
        --setenv WAYLAND_DISPLAY "$wayland_socket" --bind "$a11y" "$a11y" \
        --setenv DBUS_SESSION_BUS_ADDRESS "$DBUS_SESSION_BUS_ADDRESS" --setenv QT_LINUX_ACCESSIBILITY_ALWAYS_ON 1 \
        "/tmp/$name/furnelle" 7>"$run.info" >"$run.log" 2>&1 &
    pids+=($!)
    pid=$(child_pid "$run.info") || pid=
    unmapped=
    # shellcheck disable=SC2086
    if [ -z "$pid" ] || ! mapped "$pid" "/tmp/$name/plugins/platforms/libqwayland-generic.so" \
        "/tmp/$name/plugins/wayland-shell-integration/libxdg-shell.so" $drawn_with; then
        fail "$suite, Wayland: the window did not open from the folder (not loaded:${unmapped:- the program did not start}): $(cat "$run.log")"
    elif grep -q libqxcb "/proc/$pid/maps"; then
        fail "$suite, Wayland: the program loaded the X11 platform"
    else
        sleep 1
        (cd "$run/shots" && XDG_RUNTIME_DIR=$wayland_runtime WAYLAND_DISPLAY=$wayland_socket weston-screenshooter)
        before=$(find "$run/shots-before" -name '*.png' | head -n 1)
        after=$(find "$run/shots" -name '*.png' | head -n 1)
        # The window is 394 x 625 pixels; most of them differ from the empty desktop's.
        changed=$(compare -metric AE "$before" "$after" null: 2>&1 >/dev/null) || true
        if [ -n "$after" ] && [ "${changed%%[!0-9]*}" -gt 150000 ] 2>/dev/null; then
            cp "$after" "$source/build/portable-$suite-wayland.png" 2>/dev/null || true
            pass "$suite, Wayland: the window opened on Qt's wayland platform, without DISPLAY or QT_QPA_PLATFORM, drawn ($changed pixels changed)"
        else
            fail "$suite, Wayland: weston's screenshot does not show the window (${changed:-no screenshot})"
        fi
        /usr/bin/python3 "$source/tests/portable/save_through_accessibility.py" "$typed" >>"$run.log" 2>&1 ||
            fail "$suite, Wayland: the accessibility bus did not save: $(cat "$run.log")"
        check_read_back "$suite, Wayland" "saved \"$typed\" through the accessibility bus"
    fi
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi

    # --- The menu entry for one user ----------------------------------------------------------
    run=$scratch/$suite-install
    in_system "$suite" "$run" "/tmp/$name/install.sh" --user >"$run.log" 2>&1 || true
    entry=$run/home/.local/share/applications/io.github.furnelle.Furnelle.desktop
    icons=$(find "$run/home/.local/share/icons" -name 'io.github.furnelle.Furnelle.*' 2>/dev/null | wc -l)
    if [ -f "$entry" ] && grep -qx "Exec=\"/tmp/$name/furnelle\"" "$entry" && [ "$icons" -ge 1 ] &&
        desktop-file-validate "$entry"; then
        in_system "$suite" "$run" "/tmp/$name/install.sh" --user --remove >>"$run.log" 2>&1 || true
        if [ -e "$entry" ] || [ -n "$(find "$run/home/.local/share/icons" -name 'io.github.furnelle.Furnelle.*')" ]; then
            fail "$suite, install.sh --user --remove left the entry or the icon: $(cat "$run.log")"
        else
            pass "$suite, install.sh --user: adds a menu entry starting the folder's furnelle and $icons icon(s), and --remove takes them away"
        fi
    else
        fail "$suite, install.sh --user: no valid menu entry pointing at the folder: $(cat "$run.log"; cat "$entry" 2>/dev/null)"
    fi
done

echo "portable: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
