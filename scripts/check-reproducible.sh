#!/usr/bin/env bash
# Builds the release's files of one commit twice, each in a fresh clone in a folder of another name
# and at another time, and names what differs between them (with Debian's diffoscope, where it is
# installed). Exits 1 when any file differs.
#   scripts/check-reproducible.sh [COMMIT]       two new builds of COMMIT (default HEAD)
#   scripts/check-reproducible.sh --against DIR  one new build of HEAD, compared with the files
#                                                in DIR (what scripts/release.sh built)
# The clones go under $TMPDIR (or /tmp) and are removed afterwards, unless --keep is given.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

against=
keep=
commit=HEAD
while [ $# -gt 0 ]; do
    case $1 in
    --against)
        [ $# -ge 2 ] || usage
        against=$(realpath "$2")
        shift
        ;;
    --keep) keep=1 ;;
    -*) usage ;;
    *) commit=$1 ;;
    esac
    shift
done
commit=$(git rev-parse --verify "$commit^{commit}")
repo=$PWD

work=$(mktemp -d "${TMPDIR:-/tmp}/furnelle-reproducible.XXXXXX")
if [ -z "$keep" ]; then
    trap 'rm -rf "$work"' EXIT
fi

# A clone of the commit in $1, and its release's files in $1/files.
build_in() {
    local dir=$1
    git clone -q --no-checkout "$repo" "$dir"
    git -C "$dir" checkout -q --detach "$commit"
    echo "== Building $commit in $dir"
    "$dir/scripts/release.sh" --files-only "$dir/files"
}

if [ -n "$against" ]; then
    first=$against
else
    build_in "$work/first"
    first=$work/first/files
fi
# Another folder name, another length: paths that leak into a file show up as a difference.
build_in "$work/second-build-of-furnelle"
second=$work/second-build-of-furnelle/files

if diff -u "$first/SHA256SUMS" "$second/SHA256SUMS"; then
    echo "Reproducible: both builds gave these files:"
    cat "$second/SHA256SUMS"
    exit 0
fi

echo "NOT reproducible: the builds differ (above)." >&2
if ! command -v diffoscope >/dev/null; then
    echo "Install diffoscope (Debian's diffoscope-minimal) to see what differs in each file." >&2
    exit 1
fi
report=$repo/build/reproducible-differences
mkdir -p "$report"
for file in "$first"/*; do
    name=$(basename "$file")
    [ "$name" = SHA256SUMS ] && continue
    if [ ! -f "$second/$name" ]; then
        echo "$name: only in the first build" >&2
    elif ! cmp -s "$file" "$second/$name"; then
        echo "== $name differs; diffoscope's account is in $report/$name.txt" >&2
        diffoscope --text "$report/$name.txt" --max-report-size 2000000 "$file" "$second/$name" \
            >/dev/null 2>&1 || true
        head -n 60 "$report/$name.txt" >&2
    fi
done
exit 1
