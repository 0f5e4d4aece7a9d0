#!/usr/bin/env bash
# Runs one of the user.reg fuzzers that the fuzz preset built (cmake --workflow --preset fuzz)
# for RUNS inputs grown from the committed seeds; inputs it finds go to a fresh corpus in
# build/fuzz/TARGET-run, a crash to crash-* there.
#   tests/fuzz/run_fuzzer.sh [TARGET] [RUNS] [SEED]
# A fixed number of runs from the same seeds with a fixed SEED (the default, 1) tries the same
# inputs every time, so that a test run fails or passes for the code and not by chance or by the
# machine's speed; SEED 0 picks a new one each run, for exploring.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:-user_reg_edit_fuzzer}
runs=${2:-1000000}
seed=${3:-1}
build=$source_dir/build/fuzz
fuzzer=$build/tests/fuzz/$target
[ -x "$fuzzer" ] || { echo "no $fuzzer: run cmake --workflow --preset fuzz first" >&2; exit 1; }

run=$build/$target-run
rm -rf "$run"
mkdir -p "$run/corpus"
cd "$run"
# The comparisons libFuzzer learns from include addresses, so the same inputs need the same
# layout: no address randomisation, and no reloading of the corpus on a timer.
exec setarch "$(uname -m)" -R "$fuzzer" \
    -runs="$runs" -seed="$seed" -reload=0 -print_final_stats=1 \
    -dict="$source_dir/tests/fuzz/user_reg.dict" -max_len=16384 \
    "$run/corpus" "$source_dir/tests/fuzz/seeds"
