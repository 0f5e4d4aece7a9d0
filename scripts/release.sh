#!/usr/bin/env bash
# Makes a release of the commit checked out, into dist/: the Windows installer and zip, the Debian
# package, the portable Linux build, the source archive, the release notes and SHA256SUMS. Run it
# in a clean clone of a tagged commit:
#   scripts/release.sh [--skip-tests] [--untagged]
#     --skip-tests  do not run the test command (scripts/test.sh) first: for trying the release
#     --untagged    allow a commit without the version's tag: for trying the release
# It then builds the same files again in a clone in another folder (scripts/check-reproducible.sh)
# and fills dist/ only when every file is the same, byte for byte.
#
#   scripts/release.sh --files-only OUTDIR
# builds the files into OUTDIR and nothing else: what the check runs in its clones.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

run_tests=1
need_tag=1
files_only=
while [ $# -gt 0 ]; do
    case $1 in
    --skip-tests) run_tests= ;;
    --untagged) need_tag= ;;
    --files-only)
        [ $# -ge 2 ] || usage
        files_only=$2
        shift
        ;;
    *) usage ;;
    esac
    shift
done

# The version's one source is CMake's project(VERSION).
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no VERSION in CMakeLists.txt's project()" >&2; exit 1; }

# The release notes: CHANGELOG.md's section for the version, without its heading.
release_notes() {
    awk -v version="$version" '
        /^## / { inside = ($2 == version); next }
        inside { print }
    ' CHANGELOG.md | sed -e '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}

# Builds every file of the release into $1, from the commit checked out here.
build_files() {
    local out=$1 build=build/release
    mkdir -p "$out"
    out=$(realpath "$out")
    # The commit's time stands for the build's in everything it writes; the rest of the
    # environment that reaches the files is fixed too.
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
    umask 022
    rm -rf "$build"
    mkdir -p "$build"

    echo "== Windows: the installer and the zip"
    cmake --preset windows -DBUILD_TESTING=OFF >"$build/windows-configure.log"
    cmake --build --preset windows -j8 >"$build/windows-build.log"
    rm -rf build/windows/packages
    cpack --preset windows >"$build/windows-cpack.log"
    cp build/windows/packages/"furnelle-$version-windows-x64-setup.exe" \
        build/windows/packages/"furnelle-$version-windows-x64.zip" "$out/"

    echo "== Debian: the package"
    cmake --preset default >"$build/debian-configure.log"
    cmake --build --preset default -j8 >"$build/debian-build.log"
    cpack --config build/default/CPackConfig.cmake -G DEB -B "$build/debian" >"$build/debian-cpack.log"
    cp "$build/debian/furnelle_${version}_amd64.deb" "$out/"

    echo "== Linux: the portable build"
    if [ -x scripts/build-portable.sh ]; then
        scripts/build-portable.sh "$out" >"$build/portable.log"
        [ -f "$out/furnelle-$version-linux-x86_64.tar.xz" ] ||
            { echo "release: scripts/build-portable.sh wrote no furnelle-$version-linux-x86_64.tar.xz" >&2; exit 1; }
    else
        echo "SKIPPED: there is no scripts/build-portable.sh in this commit, so no portable build" >&2
    fi

    echo "== The source archive and the release notes"
    git archive --format=tar --prefix="furnelle-$version/" HEAD | gzip -9n >"$out/furnelle-$version-source.tar.gz"
    release_notes >"$out/furnelle-$version-release-notes.md"

    (cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
        xargs -d '\n' sha256sum >SHA256SUMS)
}

if [ -n "$files_only" ]; then
    build_files "$files_only"
    exit 0
fi

# --- Only a clean tree at the version's tag makes a release -----------------------------------
# dist/ holds the last release's files, which this one replaces.
if [ -n "$(git status --porcelain --untracked-files=normal -- . ':(exclude)dist')" ]; then
    echo "release: the tree has changes that are not committed; release from a clean clone:" >&2
    git status --short -- . ':(exclude)dist' >&2
    exit 1
fi
tags=$(git tag --points-at HEAD)
if ! grep -qxE "v?$(sed 's/\./\\./g' <<<"$version")" <<<"$tags"; then
    if [ -n "$need_tag" ]; then
        echo "release: HEAD has no tag v$version (its tags: ${tags:-none}); tag it, or pass --untagged to try" >&2
        exit 1
    fi
    echo "NOTE: HEAD has no tag v$version; a trial release (--untagged)" >&2
fi
if [ -z "$(release_notes)" ]; then
    echo "release: CHANGELOG.md has no section \"## $version\" with the release's notes" >&2
    exit 1
fi

start=$(date +%s)
scripts/install-deps.sh release
if [ -n "$run_tests" ]; then
    echo "== The test command: scripts/test.sh"
    scripts/test.sh
else
    echo "NOTE: the tests were skipped (--skip-tests)" >&2
fi

# The files go into dist/ only when a second build in another folder gives the same bytes.
staging=build/release-files
rm -rf "$staging"
build_files "$staging"
if ! scripts/check-reproducible.sh --against "$staging"; then
    echo "release: a second build gave other bytes (above); dist/ is left as it was" >&2
    exit 1
fi
rm -rf dist
mv "$staging" dist
echo "== dist/ after $(($(date +%s) - start)) s:"
(cd dist && ls -l --time-style=+ . | tail -n +2 && cat SHA256SUMS)
