#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack from this build tree, checked by lintian,
# unpacked into a scratch root, its files checked by the desktop's own validators, and the
# unpacked program started on a display of its own, where everything it loads must come from a
# package that installing the .deb pulls in.
#   package_test.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
on_own_display=$(dirname "$(realpath "$0")")/../support/on_own_display.sh
app_id=io.github.furnelle.Furnelle
scratch=$(mktemp -d)
weston=
cleanup() {
    if [ -n "$weston" ]; then
        kill "$weston" 2>/dev/null
        wait "$weston" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A headless weston with the socket furnelle-test in the runtime folder given, once it takes
# connections. It makes the socket a moment before it listens on it: a client in between is
# refused, and on a busy machine that moment is long enough for the program to start in it and
# find no display. So the wait is for a connection, not for the socket.
start_weston() {
    XDG_RUNTIME_DIR=$1 weston --backend=headless-backend.so --idle-time=0 --socket=furnelle-test \
        >"$scratch/weston.log" 2>&1 &
    weston=$!
    while kill -0 "$weston" 2>/dev/null; do
        python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \
            "$1/furnelle-test" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$scratch/weston.log" >&2
    return 1
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- Build and unpack -------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    exit 1
fi
debs=("$scratch"/out/furnelle_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: cpack made no single .deb" >&2
    exit 1
fi
deb=${debs[0]}
echo "Package: $(basename "$deb")"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# --- Exactly these files, nothing from the build or the tests --------------------------------
expected_files="usr/bin/furnelle
usr/share/applications/$app_id.desktop
usr/share/doc/furnelle/README.md
usr/share/doc/furnelle/changelog.gz
usr/share/doc/furnelle/copyright
usr/share/doc/furnelle/docs/screenshot.png
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/64x64/apps/$app_id.png
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/man/man1/furnelle.1.gz
usr/share/metainfo/$app_id.metainfo.xml"
actual_files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual_files" = "$expected_files" ] ||
    fail "the package holds other files than expected:
$(diff <(echo "$expected_files") <(echo "$actual_files") || true)"

program=$root/usr/bin/furnelle
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
icons=$root/usr/share/icons/hicolor
screenshot=$root/usr/share/doc/furnelle/docs/screenshot.png

[ -x "$program" ] || fail "usr/bin/furnelle is not executable"
# A search path with an absolute directory would point into the machine that built it.
# shellcheck disable=SC2016 # $ORIGIN is meant literally
if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -vE '\[(\$ORIGIN[^:]*:?)*\]$'; then
    fail "usr/bin/furnelle searches for libraries outside the system and its own directory"
fi

# --- Debian's own checks, and the validators the desktop and the software centres use ---------
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the package"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $(basename "$desktop")"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"

# --- The entry, the icon and the AppStream entry name each other and the program --------------
desktop_key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
xml_text() { sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$metainfo" | head -n 1; }

[ "$(desktop_key Exec | cut -d' ' -f1)" = furnelle ] || fail "the menu entry does not run furnelle"
[ "$(desktop_key Icon)" = "$app_id" ] || fail "the menu entry's icon is not $app_id"
[ "$(xml_text id)" = "$app_id" ] || fail "the AppStream id is not $app_id"
[ "$(xml_text launchable)" = "$app_id.desktop" ] || fail "AppStream does not launch $app_id.desktop"
[ "$(xml_text binary)" = furnelle ] || fail "AppStream does not provide the binary furnelle"
for size in 48 64 128 256; do
    icon=$icons/${size}x$size/apps/$app_id.png
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x$size" ] ||
        fail "the ${size}x$size icon is not a PNG of that size"
done
xmllint --noout "$icons/scalable/apps/$app_id.svg" || fail "the SVG icon is not well-formed XML"

# What a software centre's catalogue is made from: compose reads the unpacked tree as a
# distribution's would, and rejects an entry without an icon of 64 px or more.
if ! appstreamcli compose --no-net --origin=furnelle --result-root="$scratch/compose" "$root" \
    >"$scratch/compose.log" 2>&1; then
    cat "$scratch/compose.log" >&2
    fail "appstreamcli compose rejects the package's AppStream entry"
elif [ ! -f "$scratch/compose/usr/share/swcatalog/icons/furnelle/64x64/$app_id.png" ]; then
    cat "$scratch/compose.log" >&2
    fail "appstreamcli compose made no 64x64 icon for the catalogue"
fi

# The releases the package tells of, from CHANGELOG.md: its own version comes first in both the
# Debian changelog and the AppStream entry.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(gzip -dc "$root/usr/share/doc/furnelle/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "the Debian changelog's newest version is $changelog_version, the package's $version"
appstream_version=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[ "$appstream_version" = "$version" ] ||
    fail "AppStream's newest release is $appstream_version, the package's $version"
grep -q 'WINEPREFIX, or ~/.wine' "$metainfo" && fail "AppStream still says the prefix is \$WINEPREFIX or ~/.wine"
dpkg-deb -f "$deb" Description | grep -q 'WINEPREFIX, or ~/.wine' &&
    fail "the package's description still says the prefix is \$WINEPREFIX or ~/.wine"
# The picture software centres fetch is the one shipped, so its stated size must be that one's.
stated=$(sed -n 's|.*<image[^>]* width="\([0-9]*\)" height="\([0-9]*\)".*|\1x\2|p' "$metainfo")
[ "$stated" = "$(identify -format '%wx%h' "$screenshot")" ] ||
    fail "AppStream states the screenshot as $stated, the shipped one is $(identify -format '%wx%h' "$screenshot")"

# The package names in a Depends field, alternatives too, without versions or architectures.
package_names() {
    sed -e 's/([^)]*)//g' -e 's/:[a-z0-9]*//g' | tr ',|' '\n' | tr -d ' ' | grep -v '^$' || true
}

# --- Depends: run-time packages only, with Qt's Wayland platform and the fonts the window maps its
# faces to ---------------------------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
mapfile -t names < <(package_names <<<"$depends")
for name in "${names[@]}"; do
    case $name in *-dev | *-dev:*) fail "Depends names the development package $name" ;; esac
done
for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-wayland fonts-comic-neue fonts-liberation2 \
    fonts-dejavu-core fonts-inter; do
    printf '%s\n' "${names[@]}" | grep -qx "$needed" || fail "Depends lacks $needed"
done

# Every installed package that installing the .deb brings along: Depends and Pre-Depends,
# followed through what is installed here, and what every Debian system has.
declare -A installed=() depends_of=() pulled=()
queue=("${names[@]}")
while IFS=$'\t' read -r package status essential priority fields; do
    [ "$status" = installed ] || continue
    installed[$package]=1
    depends_of[$package]+="$fields, "
    [ "$essential" = yes ] || [ "$priority" = required ] && queue+=("$package")
done < <(dpkg-query -W -f='${Package}\t${db:Status-Status}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\n')
while [ ${#queue[@]} -gt 0 ]; do
    package=${queue[-1]}
    unset 'queue[-1]'
    if [ -z "${installed[$package]:-}" ] || [ -n "${pulled[$package]:-}" ]; then continue; fi
    pulled[$package]=1
    mapfile -t -O "${#queue[@]}" queue < <(package_names <<<"${depends_of[$package]}")
done

# Which package installed each file, from one query for many files. dpkg knows a file under /lib
# by the name its package gave it, /lib or /usr/lib, which are one directory.
declare -A owner_of=()
find_owners() {
    local file line paths=()
    for file; do paths+=("/usr${file#/usr}" "${file#/usr}"); done
    while IFS= read -r line; do
        file=/${line#*: /}
        line=${line%%: /*}
        owner_of[${file#/usr}]=${line%%[:,]*}
    done < <(dpkg -S "${paths[@]}" 2>/dev/null || true)
}
owner() { echo "${owner_of[${1#/usr}]:-}"; }

# --- The unpacked program starts, opens its window, and loads only what the package pulls in ---
# Inside Xvfb, and on a headless Wayland compositor without DISPLAY: start it, wait until its
# window is up (on X, the window manager's view of it) and it has loaded what the window is drawn
# with (the platform, the pictures' decoder and the fonts its faces map to), list what it has
# mapped, stop it.
cat >"$scratch/start.sh" <<'INNER'
set -uo pipefail
"$1" &
pid=$!
shift
window=
while kill -0 "$pid" 2>/dev/null; do
    [ -n "$window" ] || [ -z "${DISPLAY:-}" ] ||
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Furnelle$' 2>/dev/null | head -n 1)
    if [ -n "$window" ] || [ -z "${DISPLAY:-}" ]; then
        awk '$6 ~ /^\// {print $6}' "/proc/$pid/maps" | sort -u >"$MAPS"
        missing=0
        for file in "$@"; do grep -q "/$file" "$MAPS" || missing=1; done
        [ "$missing" -eq 0 ] && break
    fi
    sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the program ended early, with exit code $?" >&2
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
INNER
mkdir -m 700 "$scratch/runtime"
if ! XDG_RUNTIME_DIR="$scratch/runtime" WINEPREFIX="$scratch/no-prefix" HOME="$scratch" \
    MAPS="$scratch/maps" QT_QPA_PLATFORM=xcb "$on_own_display" bash "$scratch/start.sh" "$program" \
    libqxcb.so libqjpeg.so libjpeg.so.62 ComicNeue-Bold.otf LiberationSans-Regular.ttf \
    Inter-Black.otf; then
    fail "the installed program did not open its window"
elif ! mkdir -m 700 "$scratch/wayland" ||
    ! start_weston "$scratch/wayland" ||
    ! env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/wayland" WAYLAND_DISPLAY=furnelle-test \
        WINEPREFIX="$scratch/no-prefix" HOME="$scratch" MAPS="$scratch/maps-wayland" \
        bash "$scratch/start.sh" "$program" \
        libqwayland-generic.so libxdg-shell.so libqjpeg.so ComicNeue-Bold.otf \
        LiberationSans-Regular.ttf Inter-Black.otf; then
    # A Wayland desktop without Xwayland: Qt's wayland platform comes from qt6-wayland.
    fail "the installed program did not open its window on Wayland, without DISPLAY"
else
    # What it needs: the libraries it and its plugins from those packages link, and the fonts.
    # Plugins of packages the .deb does not pull in are extras Qt loads because they are there.
    mapfile -t mapped < <(sort -u "$scratch/maps" "$scratch/maps-wayland")
    find_owners "${mapped[@]}"
    needed=()
    for file in "${mapped[@]}"; do
        case $file in
        */qt6/plugins/*) [ -n "${pulled[$(owner "$file")]:-}" ] && needed+=("$file") ;;
        /usr/share/fonts/*) needed+=("$file") ;;
        esac
    done
    for file in "$program" "${needed[@]}"; do
        case $file in
        *.so | *.so.* | "$program")
            mapfile -t -O "${#needed[@]}" needed < <(ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// {print $3}')
            ;;
        esac
    done
    mapfile -t needed < <(printf '%s\n' "${needed[@]}" | sort -u)
    find_owners "${needed[@]}"
    for file in "${needed[@]}"; do
        package=$(owner "$file")
        if [ -z "$package" ]; then
            fail "$file, which the program needs, belongs to no package"
        elif [ -z "${pulled[$package]:-}" ]; then
            fail "the program needs $file from $package, which the package does not pull in"
        fi
    done
    echo "The running program needs ${#needed[@]} files, all from packages the .deb pulls in."
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The package installs the program, its menu entry, icon and AppStream entry, and it runs."
