#!/usr/bin/env python3
"""The save of two or more builds of save_bench, paired: for each shape of file, rounds of
`save_bench loop` of each build in turn (the order reversed every other round) on one prefix, so
that a busy machine slows them alike. Prints each build's median save and save/floor, and its
difference from the first build as a fraction of that build's save: what a change is worth.

    bench/compare_builds.py SIZE ROUNDS RUNS BUILD_DIR... [--cold] [--shapes a,b]

BUILD_DIR is a build of the bench preset (bench/run.sh makes build/bench); the prefixes are made
under the first one's bench-work, as bench/run.sh makes them."""

import argparse
import shutil
import statistics
from pathlib import Path

from run_bench import SHAPES, Prefixes, run_json


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size", type=int)
    parser.add_argument("rounds", type=int)
    parser.add_argument("runs", type=int)
    parser.add_argument("builds", type=Path, nargs="+")
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    args = parser.parse_args()
    builds = [b.resolve() for b in args.builds]
    prefixes = Prefixes(builds[0] / "bench-work", builds[0] / "bench")
    for shape in args.shapes.split(","):
        prefix = prefixes.grown(f"compare-{shape}-{args.size}", args.size, shape)
        save = {b: [] for b in builds}
        ratio = {b: [] for b in builds}
        for r in range(args.rounds):
            for build in builds if r % 2 == 0 else builds[::-1]:
                argv = [build / "bench" / "save_bench", "loop", prefix, str(args.runs)]
                out = run_json(argv + (["cold"] if args.cold else []))
                save[build] += out["save_ms"]
                ratio[build] += [s / f for s, f in zip(out["save_ms"], out["floor_ms"])]
        first = statistics.median(save[builds[0]])
        for build in builds:
            median = statistics.median(save[build])
            print(f"{shape}, {args.size / 1e6:g} MB, {build}: save {median:.2f} ms, save/floor "
                  f"{statistics.median(ratio[build]):.3f}, {(median - first) / first:+.3f} of the "
                  f"first's save (n={len(save[build])})", flush=True)
        shutil.rmtree(prefix)


if __name__ == "__main__":
    main()
