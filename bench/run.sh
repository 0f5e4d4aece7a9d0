#!/usr/bin/env bash
# The one command for Furnelle's benchmarks: installs what they need, builds the program and the
# benchmarks optimised (preset "bench"), runs them and prints one table of figures against their
# goals, also written to build/bench/results.json. Takes a few minutes; not part of CI.
#   bench/run.sh [--only save,wine,find,startup]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j8
exec python3 bench/run_bench.py build/bench "$@"
