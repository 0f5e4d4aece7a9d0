#!/usr/bin/env bash
# Builds one of the user.reg fuzzers (TARGET, by default user_reg_edit_fuzzer) with clang in
# BUILD_DIR and runs it for SECONDS on the committed seeds; inputs it finds go to
# BUILD_DIR/fuzz-corpus, a crash to BUILD_DIR/crash-*.
#   tests/fuzz/run_fuzzer.sh BUILD_DIR [SECONDS] [SEED] [TARGET]
# A fixed SEED (the default, 1) makes a run of the same sources explore the same way, so that a
# test run fails or passes for the code and not by chance; SEED 0 picks a new one each run.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
seconds=${2:-60}
seed=${3:-1}
target=${4:-user_reg_edit_fuzzer}
clangxx=$(command -v clang++ || command -v clang++-14)

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clangxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFURNELLE_BUILD_GUI=OFF -DBUILD_TESTING=ON \
    -DFURNELLE_WERROR=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "$target"
mkdir -p "$build/fuzz-corpus"
cd "$build"
exec "$build/tests/fuzz/$target" -max_total_time="$seconds" -seed="$seed" -print_final_stats=1 \
    -dict="$source_dir/tests/fuzz/user_reg.dict" -max_len=16384 \
    "$build/fuzz-corpus" "$source_dir/tests/fuzz/seeds"
