#!/usr/bin/env bash
# The release command makes no release from what cannot be rebuilt from a tag: a tree with changes
# not committed, or a commit without the version's tag. Each case runs the command in a scratch
# clone of this commit and expects it to stop, with its reason, before it builds anything.
#   release_refusals_test.sh SOURCE_DIR
set -uo pipefail

source=$(realpath "$1")
git -C "$source" rev-parse --verify HEAD >/dev/null 2>&1 || {
    echo "the sources are not a git clone: nothing to check"
    exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

failures=0
# expect_refusal NAME PATTERN [ARGUMENTS...]: release.sh in $clone ends with 1 and says PATTERN.
expect_refusal() {
    local name=$1 pattern=$2
    shift 2
    local status=0
    (cd "$clone" && timeout 60 scripts/release.sh "$@") >"$scratch/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 1 ] || ! grep -q "$pattern" "$scratch/$name.log"; then
        echo "FAIL: $name: exit $status, expected 1 and \"$pattern\":" >&2
        cat "$scratch/$name.log" >&2
        failures=$((failures + 1))
    elif [ -e "$clone/build/release" ] || [ -e "$clone/dist" ]; then
        echo "FAIL: $name: refused, but after it had started building" >&2
        failures=$((failures + 1))
    else
        echo "ok: $name: $(grep -m1 "$pattern" "$scratch/$name.log")"
    fi
}

clone=$scratch/clone
git clone -q --no-checkout "$source" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$source" rev-parse HEAD)"
git -C "$clone" tag -d "v$version" >/dev/null 2>&1 || true

expect_refusal untagged "has no tag v$version" --skip-tests
echo "a change" >>"$clone/README.md"
expect_refusal "changed file" "changes that are not committed" --skip-tests --untagged
git -C "$clone" checkout -q README.md
touch "$clone/stray-file"
expect_refusal "untracked file" "changes that are not committed" --skip-tests --untagged
rm "$clone/stray-file"
# Tagged, but with another version's tag.
git -C "$clone" -c user.name=test -c user.email=test@example.invalid tag v0.0.0-other
expect_refusal "another version's tag" "has no tag v$version" --skip-tests

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "The release command refuses each tree it cannot release from."
