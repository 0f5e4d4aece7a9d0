#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages Furnelle needs, and nothing that is already there.
#   scripts/install-deps.sh run      what building and running the program needs
#   scripts/install-deps.sh package  that, plus what building the Debian package needs
#   scripts/install-deps.sh portable that, plus what building the portable Linux folder needs
#   scripts/install-deps.sh windows  what building the Windows program needs (MinGW-w64, NSIS, the
#                                    tools that fetch Debian's Qt source), then builds Qt for
#                                    Windows once (scripts/build-qt-windows.sh)
#   scripts/install-deps.sh test     all that, plus what the tests need (Wine, Xvfb, weston,
#                                    debootstrap for the portable folder's bare systems, ...)
#   scripts/install-deps.sh release  what `test` installs, plus diffoscope, which names what
#                                    differs between two builds (scripts/check-reproducible.sh)
#   scripts/install-deps.sh bench    what building and running the program needs, plus what
#                                    bench/run.sh needs (Wine, Xvfb, Xlib with DAMAGE, Python)
set -euo pipefail

# The launchers' records of where a game's prefix is are read with yaml-cpp, nlohmann-json and
# SQLite (Lutris's pga.db); zlib's CRC-32 gives the id Steam works out for a game added by hand.
# Before bringing up Qt, which aborts when no display opens, the program tries the displays itself
# with libxcb and libwayland-client; qt6-wayland shows the window on a Wayland-only desktop.
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-wayland libxcb1-dev libwayland-dev
    libyaml-cpp-dev nlohmann-json3-dev libsqlite3-dev zlib1g-dev
    fonts-comic-neue fonts-liberation2 fonts-dejavu-core fonts-inter
)
# dpkg-shlibdeps works out the package's library dependencies; CPack finds the programs to
# look at with file.
package_packages=(dpkg-dev file)
# The portable folder: patchelf gives each carried library its run path, xz packs it, and
# binutils' objdump tells the glibc it needs.
portable_packages=(patchelf xz-utils binutils dpkg)
# Qt for Windows is built from Debian's own source of the host's Qt: dpkg-dev unpacks it, perl
# runs its header generator, and the host's moc, uic and rcc are the build tools.
windows_packages=(
    cmake ninja-build perl dpkg-dev xz-utils
    qt6-base-dev qt6-base-dev-tools
    g++-mingw-w64-x86-64-posix nsis
    zip # packs CPack's zip again in name order (cmake/CPackZipOrder.cmake)
)
# fonts-wine: Wine's own fonts, which Wine recommends and players have, so that the Windows
# program's tests see the faces players see.
test_packages=(
    googletest libgtest-dev
    wine wine64 fonts-wine g++-mingw-w64-x86-64-posix
    xvfb xauth xdotool x11-utils imagemagick libx11-dev
    desktop-file-utils appstream appstream-compose libxml2-utils lintian
    clang libclang-rt-14-dev util-linux strace python3
    clang-format # scripts/check-format.sh; clang and its sanitizer runtimes serve the clang, asan,
                 # tsan and fuzz presets
    clang-tidy # scripts/check-rooms.sh: one naming case for the member functions of profile/
    btrfs-progs # mkfs.btrfs: the fault test of a full copy-on-write disk
    bindfs # that disk reached through a stacking FUSE file system
    # The save run in a sandbox with processes and a /tmp of its own; the portable folder's test:
    # bare Debian systems, entered without root's mounts, shown on a headless Wayland compositor
    # too, where a save goes through the accessibility bus; GLib's gio starts the menu entry as a
    # desktop does.
    debootstrap bubblewrap weston dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi libglib2.0-bin
)
release_packages=(diffoscope-minimal)
bench_packages=(
    wine wine64
    xvfb libx11-dev libxdamage-dev
    python3
)

case "${1:-run}" in
    run) wanted=("${run_packages[@]}") ;;
    package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
    portable) wanted=("${run_packages[@]}" "${portable_packages[@]}") ;;
    windows) wanted=("${windows_packages[@]}") ;;
    test) wanted=("${run_packages[@]}" "${package_packages[@]}" "${portable_packages[@]}"
                  "${windows_packages[@]}" "${test_packages[@]}") ;;
    release) wanted=("${run_packages[@]}" "${package_packages[@]}" "${portable_packages[@]}"
                     "${windows_packages[@]}" "${test_packages[@]}" "${release_packages[@]}") ;;
    bench) wanted=("${run_packages[@]}" "${bench_packages[@]}") ;;
    *) echo "usage: $0 [run|package|portable|windows|test|release|bench]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ] && ! command -v apt-get >/dev/null; then
    echo "This script installs Debian's and Ubuntu's packages, and this system has no apt-get." >&2
    echo "Install what the README's \"Building from source\" names for your system, then run cmake." >&2
    exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root, or install sudo, to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "${1:-run}" in
    windows | test | release) "$(dirname "$0")/build-qt-windows.sh" ;;
esac
