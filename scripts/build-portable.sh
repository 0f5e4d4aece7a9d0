#!/usr/bin/env bash
# Builds the portable Linux folder and its tarball: OUTDIR/furnelle-VERSION-linux-x86_64.tar.xz,
# which runs where Qt is not installed (see docs/building.md, "Portable build").
#   scripts/build-portable.sh OUTDIR
# It carries the program, the Qt libraries and plugins it loads with every library they need
# except glibc and the GCC runtime (libstdc++, libgcc_s), which every Linux desktop has and which
# must match the host's own loader; the fonts the window is drawn with; a start script; and
# install.sh, which adds the menu entry for one user. The tarball's bytes depend only on the
# commit and the packages of the machine it is built on: SOURCE_DATE_EPOCH (the commit's time
# unless set) stands for every file time.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
mkdir -p "$1"
out=$(realpath "$1")
source=$(realpath "$(dirname "$0")/..")
cd "$source"

scripts/install-deps.sh portable

version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)
[ -n "$version" ] || { echo "no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || {
        echo "not a git clone: set SOURCE_DATE_EPOCH to the source's time" >&2
        exit 1
    }
fi
export SOURCE_DATE_EPOCH
name=furnelle-$version-linux-x86_64

# --- The program and its install rules' files --------------------------------------------------
# Anew each time: rcc stores SOURCE_DATE_EPOCH as each picture's time, which the build does not
# know to depend on.
build=$source/build/portable
rm -rf "$build"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${FURNELLE_JOBS:-8}"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$build" --prefix "$staging/install" --strip >/dev/null

folder=$staging/$name
mkdir -p "$folder"/{bin,lib,plugins,fonts,share,licenses}
cp "$staging/install/bin/furnelle" "$folder/bin/"
cp -r "$staging/install/share/applications" "$staging/install/share/icons" "$folder/share/"
cp packaging/portable/qt.conf "$folder/bin/"
cp packaging/portable/furnelle packaging/portable/install.sh "$folder/"
cp README.md "$folder/"
cp LICENSE "$folder/licenses/furnelle.txt"

# --- Qt's plugins: the platforms (X11 and Wayland), what each needs to show a window, and the
# image formats the window's pictures are in. On Wayland Qt draws the window's frame only with a
# client buffer integration that can, so the EGL one comes along; the window itself is drawn
# without OpenGL. X11 needs no GL integration: the window manager draws the frame.
plugins=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_PLUGINS)
plugin_files=(
    platforms/libqxcb.so
    platforms/libqwayland-generic.so
    wayland-shell-integration/libxdg-shell.so
    wayland-decoration-client/libbradient.so
    wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
    platforminputcontexts/libcomposeplatforminputcontextplugin.so
    imageformats/libqjpeg.so
)
for plugin in "${plugin_files[@]}"; do
    mkdir -p "$folder/plugins/$(dirname "$plugin")"
    cp "$plugins/$plugin" "$folder/plugins/$plugin"
done

# --- Every library these load, but glibc's and the GCC runtime's, which come from the host --------
host_library='^(ld-linux-x86-64|libc|libm|libdl|libpthread|librt|libresolv|libutil|libstdc\+\+|libgcc_s)\.so'
# The graphics libraries go with the host's GL drivers, which load into the program through them
# and may need the host's libwayland-client: the start script takes each from the host where it
# has it, and from lib/fallback/SONAME/ where it does not (a system without EGL has no driver
# either).
host_first='^(libEGL\.so\.1|libGLX\.so\.0|libOpenGL\.so\.0|libGLdispatch\.so\.0|libwayland-egl\.so\.1|libwayland-client\.so\.0)$'
mkdir -p "$folder/lib/fallback"
mapfile -t elves < <(find "$folder/bin/furnelle" "$folder/plugins" -type f)
mapfile -t libraries < <(ldd "${elves[@]}" | awk '$2 == "=>" && $3 ~ /^\// {print $1 " " $3}' | LC_ALL=C sort -u)
origins=()
for entry in "${libraries[@]}"; do
    soname=${entry%% *}
    [[ $soname =~ $host_library ]] && continue
    target=$folder/lib/$soname
    if [[ $soname =~ $host_first ]]; then
        mkdir -p "$folder/lib/fallback/$soname"
        target=$folder/lib/fallback/$soname/$soname
    fi
    [ -e "$target" ] && continue
    cp -L "${entry#* }" "$target"
    origins+=("$(readlink -f "${entry#* }")")
done
# Each finds the carried libraries beside itself, wherever the folder is.
# shellcheck disable=SC2016 # $ORIGIN is meant literally
patchelf --set-rpath '$ORIGIN/../lib' "$folder/bin/furnelle"
# shellcheck disable=SC2016
for library in "$folder"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$library"; done
# shellcheck disable=SC2016
for library in "$folder"/lib/fallback/*/*; do patchelf --set-rpath '$ORIGIN/../..' "$library"; done
# shellcheck disable=SC2016
find "$folder/plugins" -name '*.so' -exec patchelf --set-rpath '$ORIGIN/../../lib' {} +
# Nothing resolves outside the folder but the host's part, on a host without graphics libraries.
fallback=$(find "$folder/lib/fallback" -mindepth 1 -maxdepth 1 -type d | LC_ALL=C sort | paste -sd :)
strays=$(LD_LIBRARY_PATH=$fallback ldd "$folder/bin/furnelle" "$folder"/plugins/*/*.so "$folder"/lib/*.so* "$folder"/lib/fallback/*/* 2>/dev/null |
    awk '$2 == "=>" {print $1 " " $3}' | LC_ALL=C sort -u | while read -r soname path; do
        [[ $soname =~ $host_library ]] || [ "$(realpath -m "$path")" = "$folder/lib/$soname" ] ||
            [ "$(realpath -m "$path")" = "$folder/lib/fallback/$soname/$soname" ] ||
            echo "  $soname: $path"
    done)
if [ -n "$strays" ]; then
    echo "these libraries are not taken from the folder:" >&2
    echo "$strays" >&2
    exit 1
fi

# --- The fonts: the faces font_substitutes.cpp maps the layout's to, and DejaVu Sans for Qt's own
# text (the message boxes) and as the fallback of each ------------------------------------------------
fonts=(
    /usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf
    /usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf
    /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
    /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
    /usr/share/fonts/opentype/inter/Inter-Black.otf
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
)
cp "${fonts[@]}" "$folder/fonts/"
cp packaging/portable/fonts.conf "$folder/fonts/"

# --- The licences of everything carried, from the Debian package each came from -----------------
# dpkg knows a file under /lib by the name its package gave it, /lib or /usr/lib, which are one.
package_of() {
    { dpkg -S "$1" || dpkg -S "${1#/usr}" || dpkg -S "/usr$1"; } 2>/dev/null | sed -n '1s/^\([^:,]*\).*/\1/p'
}
mapfile -t packages < <(for file in "${origins[@]}" "${fonts[@]}" "${plugin_files[@]/#/$plugins/}"; do
    package=$(package_of "$file")
    [ -n "$package" ] || { echo "$file belongs to no package" >&2; exit 1; }
    echo "$package"
done | LC_ALL=C sort -u)
for package in "${packages[@]}"; do
    cp "/usr/share/doc/$package/copyright" "$folder/licenses/$package.txt"
done
# The newest glibc symbol version anything carried uses, which the start script checks for.
glibc_needed=$(objdump -T "$folder/bin/furnelle" "$folder"/lib/*.so* "$folder"/lib/fallback/*/* "$folder"/plugins/*/*.so |
    grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
sed -i "s/@GLIBC_NEEDED@/$glibc_needed/" "$folder/furnelle"
{
    echo "Furnelle $version for any Linux on x86_64, built on $(sed -n 's/^PRETTY_NAME="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/os-release)."
    echo "It needs glibc $glibc_needed or newer and libstdc++ of GCC 12 or newer."
    echo "Carried from these Debian packages:"
    for package in "${packages[@]}"; do
        echo "  $package $(dpkg-query -W -f='${Version}' "$package")"
    done
} >"$folder/licenses/README.txt"

# --- The tarball: the same bytes for the same inputs -------------------------------------------
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
chmod 755 "$folder/furnelle" "$folder/install.sh" "$folder/bin/furnelle"
tarball=$out/$name.tar.xz
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --format=pax --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    -C "$staging" -cf - "$name" | xz -9 --threads=1 --check=crc64 >"$tarball.new"
mv "$tarball.new" "$tarball"
echo "$tarball: $(du -h --apparent-size "$tarball" | cut -f1), unpacked $(du -sh --apparent-size "$folder" | cut -f1)"
