#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64, as DLLs) from Debian's own source of the host's Qt, once,
# into a cache outside the clone, so that every clone and every CI run on this machine reuses it.
#   scripts/build-qt-windows.sh            builds it unless it is there, then prints where it is
#   scripts/build-qt-windows.sh --prefix   only prints where it is, or would be
# The cache is $FURNELLE_QT_WINDOWS, else /var/cache/furnelle as root, else ~/.cache/furnelle.
# Each build is named after the Qt version and a digest of the options below, so that changing
# them builds anew beside the old one.
set -euo pipefail

version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
triple=x86_64-w64-mingw32

# Only what the program and its tests use: Core, Gui, Widgets and Test, the windows platform
# plugin, the windowsvista style and the image plugins. The +dfsg source drops wintab, so tablet
# events must go; with DirectWrite 3 every GUI program fails to link against this MinGW.
configure_options=(
    -release -shared
    -nomake examples -nomake tests
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion
    -no-opengl -no-dbus -no-icu
    -no-feature-tabletevent -no-feature-directwrite3
    -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml
)
# The compilers for Qt itself. The MinGW runtime stays a DLL: Qt's libraries and the program then
# share one C++ runtime, shipped beside them.
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"

digest=$(printf '%s\n' "${configure_options[@]}" "$toolchain" | sha256sum | cut -c1-12)
if [ -n "${FURNELLE_QT_WINDOWS:-}" ]; then
    cache=$FURNELLE_QT_WINDOWS
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/furnelle
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/furnelle
fi
name=qt-$version-$triple-$digest
prefix=$cache/$name

if [ "${1:-}" = --prefix ]; then
    echo "$prefix"
    exit 0
fi
ready() { [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; }
if ready; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# Two clones building at once would build the same thing twice into the same folder.
exec 9>"$cache/$name.lock"
flock 9
if ready; then
    echo "$prefix"
    exit 0
fi

# Whatever an interrupted run left is started afresh; only a complete install is renamed to $prefix.
work=$cache/$name.build
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS
say() { printf 'Qt for Windows [%dm%02ds] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*" >&2; }

say "fetching Debian's source of qt6-base $version"
# A private apt configuration with only the source entries, so the machine's own stays untouched.
. /etc/os-release
case "$ID" in
    debian)
        mirror=${FURNELLE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
        entries=("$mirror $VERSION_CODENAME main" "$mirror $VERSION_CODENAME-updates main"
                 "${mirror%/debian}/debian-security $VERSION_CODENAME-security main") ;;
    ubuntu)
        mirror=${FURNELLE_UBUNTU_MIRROR:-http://archive.ubuntu.com/ubuntu}
        entries=("$mirror $VERSION_CODENAME main universe"
                 "$mirror $VERSION_CODENAME-updates main universe"
                 "$mirror $VERSION_CODENAME-security main universe") ;;
    *) echo "Fetching Qt's source is set up for Debian and Ubuntu only, not $ID" >&2; exit 1 ;;
esac
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
printf 'deb-src %s\n' "${entries[@]}" >"$work/apt/sources.list"
apt_options=(
    -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
    -o Debug::NoLocking=true -o APT::Sandbox::User="$(id -un)"
)
apt-get -qq "${apt_options[@]}" update
(cd "$work" && apt-get -qq "${apt_options[@]}" source --download-only "qt6-base=$version")
# apt has checked the files against the archive's signed index.
dpkg-source --no-check -x "$work"/qt6-base_*.dsc "$work/source" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log" >&2; exit 1; }

say "configuring"
printf '%s\n' "$toolchain" >"$work/toolchain.cmake"
mkdir -p "$work/build"
(cd "$work/build" && "$work/source/configure" -prefix "$prefix" "${configure_options[@]}" \
    -qt-host-path /usr -- \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; say "configure failed, see $work/configure.log"; exit 1; }

# Ninja's own lines would be thousands; a line every few percent shows that it is moving.
say "building with $(nproc) jobs (some 55 CPU-minutes)"
set +e
cmake --build "$work/build" --parallel "$(nproc)" 2>&1 | tee "$work/build.log" |
    awk '/^\[[0-9]+\/[0-9]+\]/ {
             split(substr($1, 2), step, "/")
             percent = int(100 * step[1] / step[2])
             if (percent >= shown + 5) {
                 shown = percent
                 printf "%d%% (%d of %d steps)\n", percent, step[1], step[2] + 0
                 fflush()
             }
         }
         /^FAILED:|error:/ { print; fflush() }' |
    while IFS= read -r line; do say "$line"; done
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
    say "the build failed, see $work/build.log"
    exit 1
fi

say "installing into $prefix"
DESTDIR="$work/stage" cmake --install "$work/build" --strip >"$work/install.log" 2>&1
# The licences of Qt and of the third-party code it bundles, for those who ship the DLLs.
mkdir -p "$work/stage$prefix/licenses"
cp "$work/source"/LICENSES/*.txt "$work/source/debian/copyright" "$work/stage$prefix/licenses/"
(cd "$work/source/src/3rdparty" && find . -maxdepth 2 \( -iname 'LICENSE*' -o -iname 'COPYING*' \
    -o -iname 'README.chromium' -o -name 'qt_attribution.json' \) -type f -print0 |
    while IFS= read -r -d '' file; do
        mkdir -p "$work/stage$prefix/licenses/3rdparty/$(dirname "$file")"
        cp "$file" "$work/stage$prefix/licenses/3rdparty/$file"
    done)
mv "$work/stage$prefix" "$prefix"
rm -rf "$work"
say "done"
echo "$prefix"
