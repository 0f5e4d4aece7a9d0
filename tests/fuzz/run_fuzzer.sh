#!/usr/bin/env bash
# Builds one of the user.reg fuzzers (TARGET, by default user_reg_edit_fuzzer) with clang in
# BUILD_DIR and runs RUNS inputs grown from the committed seeds; inputs it finds go to a fresh
# BUILD_DIR/fuzz-corpus, a crash to BUILD_DIR/crash-*.
#   tests/fuzz/run_fuzzer.sh BUILD_DIR [RUNS] [SEED] [TARGET]
# A fixed number of runs from the same seeds with a fixed SEED (the default, 1) tries the same
# inputs every time, so that a test run fails or passes for the code and not by chance or by the
# machine's speed; SEED 0 picks a new one each run, for exploring.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
runs=${2:-1000000}
seed=${3:-1}
target=${4:-user_reg_edit_fuzzer}
clangxx=$(command -v clang++ || command -v clang++-14)

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clangxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFURNELLE_BUILD_GUI=OFF -DBUILD_TESTING=ON \
    -DFURNELLE_WERROR=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "$target"
rm -rf "$build/fuzz-corpus"
mkdir -p "$build/fuzz-corpus"
cd "$build"
# The comparisons libFuzzer learns from include addresses, so the same inputs need the same
# layout: no address randomisation, and no reloading of the corpus on a timer.
exec setarch "$(uname -m)" -R "$build/tests/fuzz/$target" \
    -runs="$runs" -seed="$seed" -reload=0 -print_final_stats=1 \
    -dict="$source_dir/tests/fuzz/user_reg.dict" -max_len=16384 \
    "$build/fuzz-corpus" "$source_dir/tests/fuzz/seeds"
