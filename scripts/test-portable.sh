#!/usr/bin/env bash
# The portable Linux folder where no Qt is installed: bare Debian 12 and 13 systems, made with
# debootstrap --variant=minbase (no X, no fonts, no Qt), run it on an X display and on a Wayland
# compositor of the host's, whose sockets are all they are given.
#   scripts/test-portable.sh [TARBALL]   (without one, scripts/build-portable.sh makes it)
# Each run saves a name into a wineboot prefix, which Wine on the host reads back: on X11 (Xvfb)
# with the X server's own mouse and keyboard (xdotool); on Wayland, where a headless compositor
# takes no input from outside, through the accessibility bus (AT-SPI), as a screen reader would,
# after checking that the window opened on Qt's wayland platform with neither DISPLAY nor
# QT_QPA_PLATFORM set and that weston's screenshot shows it drawn. On a second weston, which
# takes the pointer of an Xvfb of its own, the window has no frame and says nothing where the
# system has no EGL, and where a copy of the system has Mesa's, the frame Qt draws, whose close
# button closes it. Each system also gets the sentence of a start without any display, and the
# menu entry that install.sh --user adds and removes, from a folder whose path holds the
# characters the entry's format reserves, started by GLib as a desktop starts it. A bare Debian 11
# gets the sentence of a glibc too old.
# The systems are kept in $FURNELLE_CHROOTS (/var/cache/furnelle/chroots unless set) for the
# next run; making one needs root and Debian's archive.
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
mirror=${FURNELLE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
chroots=${FURNELLE_CHROOTS:-/var/cache/furnelle/chroots}
read -r -a suites <<<"${FURNELLE_SUITES:-bookworm trixie}"
# A system whose glibc is older than the folder's, where the start script says so and stops.
too_old=${FURNELLE_OLD_SUITE:-bullseye}

scratch=$(mktemp -d)
# The bare systems' player reaches the folder and its run's files under it.
chmod 755 "$scratch"
# A uid of this run's own, which no account names, for the player in the bare systems.
player_uid=$((200000 + $$ % 100000))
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
for suite in "${suites[@]}" "$too_old"; do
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
# A desktop's graphics: each system again with Mesa's EGL (its software renderer, llvmpipe) and
# GLX, as a Wayland desktop has them, in a copy of its own; without GLVND's libOpenGL, which few
# programs but Qt's load and many desktops lack, so that the folder's stands in for it alone.
graphics_packages="libegl1 libegl-mesa0 libgl1-mesa-dri libglx0 libwayland-egl1"
making=()
for suite in "${suites[@]}"; do
    root=$chroots/$suite-egl
    [ -d "$root" ] && continue
    echo "Making Debian $suite with EGL in $root ($graphics_packages, from $mirror)"
    rm -rf "$root.new"
    cp -a "$chroots/$suite" "$root.new"
    # Its package lists were left without the packages themselves, which apt would take as current.
    rm -rf "$root.new"/var/lib/apt/lists/*
    bwrap --bind "$root.new" / --dev /dev --proc /proc --perms 1777 --tmpfs /tmp --ro-bind /etc/resolv.conf /etc/resolv.conf \
        --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv DEBIAN_FRONTEND noninteractive \
        sh -c "apt-get update && apt-get install -y --no-install-recommends $graphics_packages && apt-get clean" \
        >"$scratch/egl-$suite.log" 2>&1 &
    making+=("$suite:$!")
done
for entry in "${making[@]}"; do
    suite=${entry%%:*}
    root=$chroots/$suite-egl
    if ! wait "${entry#*:}"; then
        tail -n 5 "$scratch/egl-$suite.log" >&2
        echo "FAIL: apt-get could not add EGL to a copy of Debian $suite from $mirror" >&2
        rm -rf "$root.new"
        unmade=1
        continue
    fi
    rm -rf "$root.new"/var/lib/apt/lists/*
    mv "$root.new" "$root"
done
[ "$unmade" -eq 0 ] || exit 1
flock -u 9
for suite in "${suites[@]}" "$too_old"; do
    # The point of the test: nothing the folder carries is on the system.
    extra=$(cd "$chroots/$suite" && find usr etc \( -name 'libQt6*' -o -name 'libxcb.so*' -o -name 'libX11.so*' \
        -o -name 'libwayland-client.so*' -o -name 'libfontconfig.so*' -o -name '*.ttf' -o -name '*.otf' \) -print)
    if [ -n "$extra" ]; then
        fail "the $suite system is not bare: $extra"
    fi
done

# --- The displays, on the host ---------------------------------------------------------------------
# Xvfb with -noreset: by default it resets as its last client leaves and drops one that connects
# meanwhile, which is just when the program's display probe has gone and Qt connects. weston makes
# its socket a moment before it listens on it, so the wait is for a connection, not the socket.
accepting() {
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$1" 2>/dev/null
}
# Starts an Xvfb of SIZE on a display number it chooses itself (-displayfd), written into
# $scratch/NAME, its output into $scratch/NAME.log, and sets xvfb_display to it.
start_xvfb() { # NAME SIZE
    exec 8>"$scratch/$1"
    Xvfb -displayfd 8 -screen 0 "$2" -nolisten tcp -noreset >"$scratch/$1.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$scratch/$1" ] && break; sleep 0.1; done
    exec 8>&-
    xvfb_display=:$(head -n 1 "$scratch/$1")
    [ "$xvfb_display" != : ] || { cat "$scratch/$1.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
}
start_xvfb display 1024x900x24
display=$xvfb_display

wayland_runtime=$scratch/wayland-runtime
mkdir -m 700 "$wayland_runtime"
wayland_socket=furnelle-portable
XDG_RUNTIME_DIR=$wayland_runtime weston --backend=headless-backend.so --use-pixman --width=1024 \
    --height=900 --debug --idle-time=0 --socket="$wayland_socket" >"$scratch/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do accepting "$wayland_runtime/$wayland_socket" && break; sleep 0.1; done
accepting "$wayland_runtime/$wayland_socket" || { cat "$scratch/weston.log" >&2; echo "FAIL: weston did not start" >&2; exit 1; }

# The window's frame on Wayland, which a player closes with its button: weston on an X server of
# its own, whose pointer xdotool moves, since a headless weston takes no input. No panel, and one
# colour behind the windows, so that a screenshot differs from the empty desktop's only where a
# window is.
start_xvfb frame-display 1100x1000x24
frame_display=$xvfb_display
printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff204060\n' >"$scratch/weston.ini"
frame_runtime=$scratch/frame-runtime
mkdir -m 700 "$frame_runtime"
frame_socket=furnelle-frame
DISPLAY=$frame_display XDG_RUNTIME_DIR=$frame_runtime weston --config="$scratch/weston.ini" --backend=x11-backend.so \
    --use-pixman --width=1024 --height=900 --debug --socket="$frame_socket" >"$scratch/frame-weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do accepting "$frame_runtime/$frame_socket" && break; sleep 0.1; done
frame_window=$(DISPLAY=$frame_display timeout 20 xdotool search --sync --class '^Weston Compositor$' 2>/dev/null | head -n 1) || true
if [ -z "$frame_window" ] || ! accepting "$frame_runtime/$frame_socket"; then
    cat "$scratch/frame-weston.log" >&2
    echo "FAIL: weston did not start on Xvfb" >&2
    exit 1
fi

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
# not root, HOME and the runtime folder of its own, the folder read-only, the host's displays only
# through their sockets. The user is a host user of this run's own (uid 1000 inside), whose the
# run's files are made: root's processes, a wineserver of another test among them, are then another
# user's, as on a player's machine, and not the player's own, whose folders the store must see. RUN
# names a folder of this run's, with the prefix at prefix/. The system's processes stay in view,
# as in a player's session: the program refuses to save in a sandbox with processes of its own,
# where it cannot see a wineserver. With no init of bwrap's between, --info-fd names the program.
# The Wayland runs stay root: D-Bus takes a client's word for its user id only where it is the
# same as the kernel's, which a user namespace changes.
in_system() {
    local suite=$1 run=$2 player=(setpriv --reuid="$player_uid" --regid="$player_uid" --clear-groups
        bwrap --unshare-user --uid 1000 --gid 1000)
    [ -z "${as_root:-}" ] || player=(bwrap)
    shift 2
    mkdir -p "$run/home" "$run/runtime"
    chmod 700 "$run/runtime"
    [ -n "${as_root:-}" ] || chown -R "$player_uid:$player_uid" "$run/home" "$run/runtime" \
        $([ -d "$run/prefix" ] && echo "$run/prefix")
    "${player[@]}" \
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
    # Wine on the host runs as root, and only in a prefix of its own user.
    chown -R 0:0 "$run/prefix"
    # No key is a read back of nothing, to be reported below, not the end of the whole test.
    read_back=$(WINEPREFIX=$run/prefix wine reg query "$player0" /v Name 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Name *REG_SZ *//p') || true
    WINEPREFIX=$run/prefix wineserver -k 2>/dev/null || true
    if [ "$read_back" = "$typed" ]; then
        pass "$what: $how, and Wine reads it back"
    else
        fail "$what: Wine reads back \"$read_back\" for Player0's name, not \"$typed\": $(cat "$run.log")"
    fi
}

# Writes weston's screenshot of the frame display to FILE, with the pointer out of weston's X
# window, which is a corner of the X screen: weston then draws no pointer, and takes it in again
# only as it enters.
frame_screenshot() {
    local shots
    shots=$(mktemp -d "$scratch/shots.XXXXXX")
    DISPLAY=$frame_display xdotool mousemove 1090 990
    (cd "$shots" && XDG_RUNTIME_DIR=$frame_runtime WAYLAND_DISPLAY=$frame_socket weston-screenshooter) &&
        mv "$shots"/*.png "$1"
    rm -rf "$shots"
}

# Opens the window in SYSTEM on the frame display, with the host's keyboard layouts as a desktop
# has them, and checks its frame: drawn, its close button closing the window, where the system
# has EGL (WITH_EGL is 1); not drawn, and nothing said about it, where it has none. The window is
# 394 x 625 pixels; bradient's frame adds 3 on either side and below, 30 above, with the close
# button 18 pixels square, 8 in from the right, centred in the title bar.
check_frame() {
    local system=$1 with_egl=$2 run=$scratch/$1-frame box x y
    mkdir -p "$run"
    # The desktop as it is once the last window has gone: two screenshots alike.
    frame_screenshot "$run-before.png"
    for _ in $(seq 50); do
        sleep 0.2
        frame_screenshot "$run-again.png"
        [ "$(compare -metric AE "$run-before.png" "$run-again.png" null: 2>&1)" = 0 ] && break
        mv "$run-again.png" "$run-before.png"
    done
    as_root=1 in_system "$system" "$run" --info-fd 7 --bind "$frame_runtime/$frame_socket" "/tmp/runtime/$frame_socket" \
        --setenv WAYLAND_DISPLAY "$frame_socket" --ro-bind /usr/share/X11/xkb /tmp/xkb --setenv XKB_CONFIG_ROOT /tmp/xkb \
        "/tmp/$name/furnelle" 7>"$run.info" >"$run.log" 2>&1 &
    pids+=($!)
    pid=$(child_pid "$run.info") || pid=
    unmapped=
    # shellcheck disable=SC2086
    if [ -z "$pid" ] || ! mapped "$pid" "/tmp/$name/plugins/platforms/libqwayland-generic.so" $drawn_with; then
        fail "$system, Wayland frame: the window did not open (not loaded:${unmapped:- the program did not start}): $(cat "$run.log")"
        return
    fi
    sleep 1
    frame_screenshot "$run-after.png"
    box=$(convert "$run-before.png" "$run-after.png" -compose difference -composite -threshold 0 -format '%@' info: 2>&1) || true
    read -r x y <<<"$(echo "$box" | sed -n 's/^[0-9]*x[0-9]*+\([0-9]*\)+\([0-9]*\)$/\1 \2/p')"
    cp "$run-after.png" "$source/build/portable-$system-frame.png" 2>/dev/null || true
    if [ "$with_egl" = 1 ]; then
        # The system's EGL and its driver, with the system's libwayland-client; of the folder's
        # graphics libraries, only libOpenGL, which the system lacks.
        if ! grep -q ' /usr/lib/x86_64-linux-gnu/libEGL_mesa\.so' "/proc/$pid/maps" ||
            ! grep -q ' /usr/lib/x86_64-linux-gnu/libwayland-client\.so' "/proc/$pid/maps" ||
            [ "$(grep -o "/tmp/$name/lib/fallback/.*" "/proc/$pid/maps" | sort -u)" != "/tmp/$name/lib/fallback/libOpenGL.so.0/libOpenGL.so.0" ]; then
            fail "$system, Wayland frame: the program did not take the system's EGL: $(grep -o '/[^ ]*\(EGL\|GL\|wayland\)[^ ]*' "/proc/$pid/maps" | sort -u | tr '\n' ' ')"
        elif [ "$box" != "400x658+${x:-}+${y:-}" ]; then
            fail "$system, Wayland frame: the window with its frame should be 400 x 658 pixels, and the screenshot shows ${box:-nothing}: $(cat "$run.log")"
        else
            # Into the title bar, then onto the button, as a hand moves, and a press and a release.
            DISPLAY=$frame_display xdotool mousemove --window "$frame_window" $((x + 200)) $((y + 15)) sleep 0.3 \
                mousemove --window "$frame_window" $((x + 400 - 3 - 8 - 9)) $((y + 15)) sleep 0.3 click 1
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            if kill -0 "$pid" 2>/dev/null; then
                fail "$system, Wayland frame: the title bar is drawn, but its close button did not close the window"
            else
                pass "$system, Wayland: with the system's EGL (and the folder's libOpenGL) the window has its title bar ($box, build/portable-$system-frame.png), and its close button closes it"
            fi
        fi
    elif grep -q "libbradient" "/proc/$pid/maps" || [ "$box" != "394x625+${x:-}+${y:-}" ]; then
        fail "$system, Wayland frame: without EGL the window should be drawn alone, 394 x 625 pixels, and the screenshot shows ${box:-nothing}"
    elif [ -s "$run.log" ]; then
        fail "$system, Wayland frame: without EGL the program says: $(cat "$run.log")"
    else
        pass "$system, Wayland: without EGL the window opens on shared memory, without a frame, and says nothing of it"
    fi
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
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

    # --- Wayland: the window's frame, with and without the system's EGL ------------------------
    check_frame "$suite" 0
    check_frame "$suite-egl" 1

    # --- The menu entry for one user ----------------------------------------------------------
    # First from a folder whose path has each character the entry's format reserves, which a
    # desktop reads back (GLib's gio, on the host, where the same path holds the folder too) and
    # starts; then from the folder's usual place, as after a move.
    run=$scratch/$suite-install
    odd="$scratch/100% Jazz \"JJ2\" \\ club"
    mkdir -p "$odd"
    [ -d "$odd/$name" ] || cp -al "$folder" "$odd/$name"
    entry=$run/home/.local/share/applications/io.github.furnelle.Furnelle.desktop
    in_system "$suite" "$run" --ro-bind "$odd/$name" "$odd/$name" "$odd/$name/install.sh" --user >"$run.log" 2>&1 || true
    if [ ! -f "$entry" ] || ! desktop-file-validate "$entry" >>"$run.log" 2>&1; then
        fail "$suite, install.sh --user in \"$odd\": no valid menu entry: $(cat "$run.log"; cat "$entry" 2>/dev/null)"
    else
        HOME=$run/home XDG_DATA_HOME=$run/home/.local/share DISPLAY=$display gio launch "$entry" >>"$run.log" 2>&1 || true
        window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Furnelle$' 2>/dev/null | head -n 1) || true
        pid=$([ -z "$window" ] || DISPLAY=$display xdotool getwindowpid "$window" 2>/dev/null) || pid=
        if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe")" = "$odd/$name/bin/furnelle" ]; then
            pass "$suite, install.sh --user in \"$odd\": desktop-file-validate takes the entry, and gio launch starts the folder's program from it"
        else
            fail "$suite, install.sh --user in \"$odd\": gio launch did not start $odd/$name/bin/furnelle (started ${pid:+$(readlink "/proc/$pid/exe")}): $(cat "$run.log"; cat "$entry")"
        fi
        if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    in_system "$suite" "$run" "/tmp/$name/install.sh" --user >"$run.log" 2>&1 || true
    icons=$(find "$run/home/.local/share/icons" -name 'io.github.furnelle.Furnelle.*' 2>/dev/null | wc -l)
    if [ -f "$entry" ] && grep -qx "Exec=\"/tmp/$name/furnelle\"" "$entry" && grep -qx "TryExec=/tmp/$name/furnelle" "$entry" &&
        [ "$icons" -ge 1 ] && grep -q "another folder" "$run.log" && desktop-file-validate "$entry"; then
        in_system "$suite" "$run" "/tmp/$name/install.sh" --user --remove >>"$run.log" 2>&1 || true
        if [ -e "$entry" ] || [ -n "$(find "$run/home/.local/share/icons" -name 'io.github.furnelle.Furnelle.*')" ]; then
            fail "$suite, install.sh --user --remove left the entry or the icon: $(cat "$run.log")"
        else
            pass "$suite, install.sh --user again from another folder: the entry starts that folder's furnelle, with $icons icon(s), and says it moved; --remove takes them away"
        fi
    else
        fail "$suite, install.sh --user: no valid menu entry pointing at the folder: $(cat "$run.log"; cat "$entry" 2>/dev/null)"
    fi
done

# --- A glibc older than the folder's: one sentence, and 1 ---------------------------------------
# The glibc the folder needs as build-portable.sh wrote it down, the one the system has as its
# libc says of itself.
needed=$(sed -n 's/^It needs glibc \([0-9.]*\) or newer.*/\1/p' "$folder/licenses/README.txt")
found=$(in_system "$too_old" "$scratch/$too_old-libc" /lib/x86_64-linux-gnu/libc.so.6 | sed -n '1s/.* version \([0-9.]*[0-9]\)\.*$/\1/p')
sentence="Furnelle needs glibc $needed or newer, and this system has glibc $found; use a newer Linux, or build Furnelle from source on this one."
run=$scratch/$too_old-glibc
set +e
in_system "$too_old" "$run" --setenv DISPLAY "$display" "/tmp/$name/furnelle" >"$run.out" 2>"$run.err"
status=$?
set -e
if [ -n "$needed" ] && [ -n "$found" ] && [ "$status" -eq 1 ] && [ ! -s "$run.out" ] && [ "$(cat "$run.err")" = "$sentence" ]; then
    pass "$too_old: exits with 1 saying \"$sentence\""
else
    fail "$too_old: exit code $status, standard output: $(cat "$run.out"), standard error: $(cat "$run.err")"
fi
# Started from a menu, with no terminal: the desktop's notice says it. The system has no
# notification daemon to show one, so a notify-send of the test's records what it was asked.
mkdir -p "$run-menu/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >/tmp/home/notified\n' >"$run-menu/bin/notify-send"
chmod 755 "$run-menu/bin/notify-send"
in_system "$too_old" "$run-menu" --ro-bind "$run-menu/bin" /tmp/bin --setenv PATH /tmp/bin:/usr/bin:/bin \
    --setenv DISPLAY "$display" "/tmp/$name/furnelle" </dev/null >/dev/null 2>&1 || true
if grep -qxF "$sentence" "$run-menu/home/notified" 2>/dev/null; then
    pass "$too_old, started from a menu: the desktop's notice (notify-send) says the same sentence"
else
    fail "$too_old, started from a menu: notify-send was not asked to say it: $(cat "$run-menu/home/notified" 2>/dev/null)"
fi

echo "portable: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
