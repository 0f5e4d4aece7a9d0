#!/usr/bin/env python3
"""Runs Furnelle's benchmarks and prints one table of figures against their goals.

Each figure is set against a reference measured in the same run, the two alternating, so that a
busy shared machine slows both alike: the ratio is the result, absolute times are context.

    bench/run_bench.py BUILD_DIR [--only save,wine,find,startup]
"""

import argparse
import json
import os
import platform
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

SHAPES = ["wine-fresh", "small-keys", "long-hex"]  # the kinds of file grow_user_reg makes
SIZES = [1_000_000, 10_000_000, 100_000_000]
GOAL_SIZES = SIZES[1:]  # the save's goals hold from 10 MB; 1 MB is context
PLAYER_KEY = r"HKCU\Software\Epic MegaGames\Jazz Jackrabbit 2 Special Edition\1.24\Player0"
MIB = 1024 * 1024


def log(message):
    print(message, file=sys.stderr, flush=True)


def wine_env(prefix):
    return dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")


def run(argv, env=None, output=None, check=True):
    """Runs a program with its output in a file (Wine misbehaves when writing to a pipe)."""
    with open(output or os.devnull, "wb") as out:
        result = subprocess.run(argv, env=env, stdout=out, stderr=subprocess.STDOUT)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({result.returncode})"
                           + (f", see {output}" if output else ""))


def run_json(argv, env=None):
    """Runs one of the bench programs, which print one JSON object, and returns it."""
    result = subprocess.run(argv, env=env, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))}: {result.stderr.decode(errors='replace')}")
    return json.loads(result.stdout)


def stats(values):
    values = sorted(values)
    quartiles = statistics.quantiles(values, n=4) if len(values) >= 2 else [values[0]] * 3
    return {"median": statistics.median(values), "q1": quartiles[0], "q3": quartiles[2],
            "n": len(values)}


def ratio(numerators, denominators):
    """The median of paired ratios: each pair ran back to back, so it shares the machine's load."""
    return statistics.median(a / b for a, b in zip(numerators, denominators))


def size_label(size):
    return f"{size / 1e6:g} MB"


def stop_wineserver(prefix):
    env = wine_env(prefix)
    run(["wineserver", "-k"], env=env, check=False)
    run(["wineserver", "-w"], env=env, check=False)


class Prefixes:
    """Throwaway Wine prefixes under WORK: a template from wineboot, and copies of it.

    compare_builds.py copies WORK/template too."""

    def __init__(self, work, bin_dir):
        self.work = work
        self.bin = bin_dir
        self.template = work / "template"
        if (self.template / "user.reg").exists():
            return
        log("making a Wine prefix with wineboot --init (once)")
        building = work / "template.new"
        shutil.rmtree(building, ignore_errors=True)
        building.parent.mkdir(parents=True, exist_ok=True)
        run(["wineboot", "--init"], env=wine_env(building), output=work / "wineboot.log",
            check=False)
        run(["wineserver", "-w"], env=wine_env(building), check=False)
        if not (building / "user.reg").exists():
            raise RuntimeError(f"wineboot --init failed, see {work / 'wineboot.log'}")
        building.rename(self.template)

    def copy_to(self, target):
        """A copy of the template; drive_c is hard-linked, since Wine only reads it here."""
        if target.exists():
            stop_wineserver(target)
            shutil.rmtree(target)
        target.mkdir(parents=True)
        run(["cp", "-al", str(self.template / "drive_c"), str(target)])
        for entry in self.template.iterdir():
            if entry.name != "drive_c":
                run(["cp", "-a", str(entry), str(target)])
        return target

    def grown(self, name, size, shape="wine-fresh"):
        """A copy whose user.reg is grown to `size` bytes of `shape`, the player key inside."""
        prefix = self.copy_to(self.work / name)
        run([self.bin / "grow_user_reg", self.template / "user.reg", prefix / "user.reg",
             str(size), shape])
        return prefix


def count_values(text):
    return sum(1 for line in text.splitlines() if line.startswith('"') or line.startswith("@="))


def file_values(prefix):
    return count_values((prefix / "user.reg").read_text("utf-8", "surrogateescape"))


def exported_values(prefix):
    """How many values Wine's own reader finds in the prefix's HKEY_CURRENT_USER."""
    exported = prefix / "export.reg"
    run(["wine", "reg", "export", "HKCU", str(exported), "/y"], env=wine_env(prefix),
        output=prefix / "export.log")
    stop_wineserver(prefix)
    return count_values(exported.read_text("utf-16"))


def check_in_wine(prefixes, shape):
    """Wine reads every value grow_user_reg adds: a grown file is a real user.reg."""
    base = prefixes.copy_to(prefixes.work / "check")
    base_file, base_read = file_values(base), exported_values(base)
    grown = prefixes.grown("check", 10_000_000, shape)
    added, read = file_values(grown) - base_file, exported_values(grown) - base_read
    shutil.rmtree(grown)
    return f"{shape}: Wine read {read} of the {added} values added " + (
        "(ok)" if read == added else "(MISMATCH)")


def bench_save(prefixes, size, shape, runs):
    """The save and the floor in one process, alternating, as the window saves; then each once in
    a fresh process, alternating, for the peak memory and the time a process takes."""
    prefix = prefixes.grown(f"save-{shape}-{size}", size, shape)
    loop = run_json([prefixes.bin / "save_bench", "loop", prefix, str(runs)])
    once = {"save": [], "floor": []}
    for i in range(max(3, runs // 2)):
        for what in ("save", "floor") if i % 2 == 0 else ("floor", "save"):
            once[what].append(run_json([prefixes.bin / "save_bench", "once", what, prefix]))
    result = {"size": size, "shape": shape, "bytes": (prefix / "user.reg").stat().st_size,
              "save_ms": stats(loop["save_ms"]), "floor_ms": stats(loop["floor_ms"]),
              "save_over_floor": ratio(loop["save_ms"], loop["floor_ms"]),
              "process_save_ms": stats([o["ms"] for o in once["save"]])}
    for what in once:
        result[f"{what}_peak_mib"] = statistics.median(o["peak_rss_kib"] for o in once[what]) / 1024
    shutil.rmtree(prefix)
    return result


def bench_wine(prefixes, size, runs):
    """`wine reg add` of the name, as a Linux user would set it by hand, with no wineserver up:
    the time until the command returns."""
    prefix = prefixes.grown(f"wine-{size}", size)
    env = wine_env(prefix)
    times = []
    for i in range(runs):
        stop_wineserver(prefix)
        start = time.perf_counter()
        run(["wine", "reg", "add", PLAYER_KEY, "/v", "Name", "/f", "/d", f"Cold{i}"], env=env,
            output=prefix / "reg.log")
        times.append((time.perf_counter() - start) * 1000)
        stop_wineserver(prefix)  # which writes the registry at once
        if f'"Name"="Cold{i}"' not in (prefix / "user.reg").read_text("utf-8", "surrogateescape"):
            raise RuntimeError(f"wine reg add did not reach {prefix / 'user.reg'}")
    shutil.rmtree(prefix)
    return {"size": size, "returned_ms": stats(times)}


GAME_SECTION = ("\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24"
                "\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n\"Name\"=\"Jazz\"\n")
# Where a player who has tried several launchers keeps prefixes; the game is in the last one.
HOME_PREFIXES = [
    ".wine",
    ".local/share/wineprefixes/dotnet",
    ".local/share/bottles/bottles/Gaming",
    ".local/share/bottles/bottles/Software",
    ".var/app/com.usebottles.bottles/data/bottles/bottles/Old",
    "Games/Heroic/Prefixes/default/Some Epic Game",
    ".local/share/Steam/steamapps/compatdata/228980/pfx",
    ".local/share/Steam/steamapps/compatdata/3000000001/pfx",
    "Games/jazz-jackrabbit-2",
]
# Folders of a home that has been used for a while, where no launcher keeps prefixes.
HOME_OTHER_FOLDERS = {".config": 120, ".cache": 80, ".local/share": 60, "Documents": 40}
HOME_GAMES = 20


def make_home(prefixes):
    """A home as most players have one: a few hundred folders, the prefixes of several launchers,
    one holding the game, and other games in ~/Games, each with its Lutris configuration."""
    home = prefixes.work / "find-home"
    shutil.rmtree(home, ignore_errors=True)
    for parent, count in HOME_OTHER_FOLDERS.items():
        for i in range(count):
            (home / parent / f"folder-{i:03}" / "sub").mkdir(parents=True)
    lutris = home / ".local/share/lutris"
    (lutris / "games").mkdir(parents=True)
    database = sqlite3.connect(lutris / "pga.db")
    database.execute("CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, "
                     "runner TEXT, directory TEXT, installed INTEGER, configpath TEXT)")
    insert = ("INSERT INTO games (name, slug, runner, directory, installed, configpath) "
              "VALUES (?, ?, ?, ?, 1, ?)")
    for i in range(HOME_GAMES):
        slug = f"native-game-{i:03}"
        game = home / "Games" / slug
        (game / "data").mkdir(parents=True)
        (game / "start.sh").write_text("#!/bin/sh\n")
        (lutris / "games" / f"{slug}-1700000000.yml").write_text(
            f"game:\n  exe: {game}/start.sh\nsystem: {{}}\n")
        database.execute(insert, (f"Native game {i}", slug, "linux", str(game),
                                  f"{slug}-1700000000"))
    for where in HOME_PREFIXES:
        prefixes.copy_to(home / where)
    game_prefix = home / HOME_PREFIXES[-1]
    with open(game_prefix / "user.reg", "a") as user_reg:
        user_reg.write(GAME_SECTION)
    (lutris / "games/jazz-jackrabbit-2-1700000000.yml").write_text(
        f"game:\n  prefix: {game_prefix}\nwine: {{}}\n")
    database.execute(insert, ("Jazz Jackrabbit 2", "jazz-jackrabbit-2", "wine", str(game_prefix),
                              "jazz-jackrabbit-2-1700000000"))
    database.commit()
    database.close()
    (home / ".local/share/Steam/steamapps/libraryfolders.vdf").write_text(
        f'"libraryfolders"\n{{\n\t"0"\n\t{{\n\t\t"path"\t\t"{home}/.local/share/Steam"\n\t}}\n}}\n')
    (home / ".steam").mkdir()
    (home / ".steam/steam").symlink_to(home / ".local/share/Steam")
    return home, game_prefix


def bench_find(prefixes, runs):
    """Finding the prefix in a player's home against the save of a name into 1 MB, alternating."""
    home, expected = make_home(prefixes)
    prefix = prefixes.grown("find-save", 1_000_000)
    loop = run_json([prefixes.bin / "find_prefix_bench", home, prefix, str(runs)])
    if Path(loop["found"]) != expected:
        raise RuntimeError(f"found {loop['found']}, not {expected}")
    shutil.rmtree(prefix)
    shutil.rmtree(home)
    return {"find_ms": stats(loop["find_ms"]), "save_ms": stats(loop["save_ms"]),
            "find_over_save": ratio(loop["find_ms"], loop["save_ms"])}


def bench_proton(prefixes, runs):
    """The search among 300 Proton prefixes (discovery_bench makes the home), warm and cold."""
    loop = run_json([prefixes.bin / "discovery_bench", prefixes.work, str(runs)])
    warm, cold = stats(loop["warm_ms"]), stats(loop["cold_ms"])
    return {"warm_ms": warm, "cold_ms": cold, "cold_over_warm": cold["median"] / warm["median"]}


# Steam libraries and games added by hand in the two homes of shortcuts_bench: the second twice
# the first, so that a search linear in the size of Steam's records takes twice as long.
STEAM_HOMES = [(1000, 500), (2000, 1000)]


def bench_steam_libraries(prefixes, runs):
    medians = [stats(run_json([prefixes.bin / "shortcuts_bench", prefixes.work, str(libraries),
                               str(games), str(runs)])["search_ms"]) for libraries, games in
               STEAM_HOMES]
    return {"small_ms": medians[0], "large_ms": medians[1],
            "factor": medians[1]["median"] / medians[0]["median"]}


class Xvfb:
    # -noreset: a reset as the last client leaves drops one that connects meanwhile.
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            self.display = ":" + display.readline().strip()

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


def bench_startup(prefixes, furnelle, runs):
    """Start-up to the first full frame, and the peak memory by then, of the window and of a bare
    Qt window of its size, alternating, seen from outside by first_frame."""
    xvfb = Xvfb()
    try:
        env = dict(os.environ, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        # The window reads nothing on start, but a prefix of its own keeps it from any real one.
        env.update(wine_env(prefixes.template))
        watcher = prefixes.bin / "first_frame"
        # Fonts, caches and the reference picture of each window once, untimed.
        references = {"furnelle": prefixes.work / "furnelle.ppm",
                      "bare": prefixes.work / "bare.ppm"}
        programs = {"furnelle": [str(furnelle)]}
        size = run_json([watcher, "--record", references["furnelle"], "--", *programs["furnelle"]],
                        env)
        programs["bare"] = [str(prefixes.bin / "bare_window"), str(size["width"]),
                            str(size["height"])]
        run_json([watcher, "--record", references["bare"], "--", *programs["bare"]], env)
        samples = {name: [] for name in programs}
        for i in range(runs):
            for name in ("furnelle", "bare") if i % 2 == 0 else ("bare", "furnelle"):
                samples[name].append(run_json([watcher, "--reference", references[name], "--",
                                               *programs[name]], env))
    finally:
        xvfb.close()
    frame = {name: [s["first_frame_ms"] for s in samples[name]] for name in samples}
    peak = {name: statistics.median(s["peak_rss_kib"] for s in samples[name]) / 1024
            for name in samples}
    return {"window": f"{size['width']}x{size['height']}", "furnelle_ms": stats(frame["furnelle"]),
            "bare_ms": stats(frame["bare"]), "ratio": ratio(frame["furnelle"], frame["bare"]),
            "furnelle_peak_mib": peak["furnelle"], "bare_peak_mib": peak["bare"]}


def spread(s):
    return f"{s['median']:.1f} ms [{s['q1']:.1f}-{s['q3']:.1f}]"


def table(results):
    """Rows of (measure, figure, against, ratio, goal, met), met being "" for context."""
    rows = []

    def row(measure, figure, against, value, goal, met=None):
        rows.append((measure, figure, against, value, goal,
                     "" if met is None else "met" if met else "MISSED"))

    for s in results.get("save", []):
        label = f"{s['shape']}, {size_label(s['size'])}"
        goal = s["size"] in GOAL_SIZES
        row(f"save, {label}", spread(s["save_ms"]), "floor " + spread(s["floor_ms"]),
            f"{s['save_over_floor']:.2f}x", "<= 2x" if goal else "(context)",
            s["save_over_floor"] <= 2 if goal else None)
        file_mib = s["bytes"] / MIB
        above = (s["save_peak_mib"] - s["floor_peak_mib"]) / file_mib
        row(f"save peak memory, {label}", f"{s['save_peak_mib']:.1f} MiB",
            f"floor {s['floor_peak_mib']:.1f} MiB, file {file_mib:.1f} MiB",
            f"{above:.2f}x file above", "<= 1.1x" if goal else "(context)",
            above <= 1.1 if goal else None)
    for w in results.get("wine", []):
        save = next(s for s in results["save"]
                    if s["size"] == w["size"] and s["shape"] == "wine-fresh")["process_save_ms"]
        factor = w["returned_ms"]["median"] / save["median"]
        row(f"wine reg add, cold, {size_label(w['size'])}", spread(w["returned_ms"]),
            "save process " + spread(save), f"{factor:.1f}x slower", ">= 10x", factor >= 10)
    if "find" in results:
        f = results["find"]
        row(f"finding the prefix, {len(HOME_PREFIXES)} prefixes, {HOME_GAMES} games",
            spread(f["find_ms"]), "save, 1 MB " + spread(f["save_ms"]),
            f"{f['find_over_save']:.3f}x", "<= 0.1x", f["find_over_save"] <= 0.1)
        p = results["proton"]
        row("finding the prefix, 300 Proton prefixes, warm", spread(p["warm_ms"]), "", "",
            "< 20 ms", p["warm_ms"]["median"] < 20)
        row("finding the prefix, 300 Proton prefixes, cold", spread(p["cold_ms"]), "warm",
            f"{p['cold_over_warm']:.1f}x", "<= 10x", p["cold_over_warm"] <= 10)
        s = results["steam_libraries"]
        (small_libraries, small_games), (large_libraries, large_games) = STEAM_HOMES
        row(f"finding the prefix, {large_libraries} Steam libraries, {large_games} games",
            spread(s["large_ms"]), f"{small_libraries} and {small_games} " + spread(s["small_ms"]),
            f"{s['factor']:.1f}x", "<= 3x (linear: 2x)", s["factor"] <= 3)
    if "startup" in results:
        s = results["startup"]
        row(f"start-up to the first full frame ({s['window']})", spread(s["furnelle_ms"]),
            "bare Qt window " + spread(s["bare_ms"]), f"{s['ratio']:.2f}x", "<= 1.2x",
            s["ratio"] <= 1.2)
        extra = s["furnelle_peak_mib"] - s["bare_peak_mib"]
        row("start-up peak memory", f"{s['furnelle_peak_mib']:.1f} MiB",
            f"bare Qt window {s['bare_peak_mib']:.1f} MiB", f"+{extra:.1f} MiB", "<= +10 MiB",
            extra <= 10)
    return rows


def print_table(rows):
    headers = ("measure", "figure: median [q1-q3]", "against", "ratio", "goal", "")
    widths = [max(len(r[i]) for r in rows + [headers]) for i in range(len(headers))]
    for r in [headers, ["-" * w for w in widths]] + rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--only", default="save,wine,find,startup",
                        help="comma-separated groups; wine needs save")
    args = parser.parse_args()
    only = set(args.only.split(","))
    if "wine" in only:
        only.add("save")
    build = args.build.resolve()
    work = build / "bench-work"
    prefixes = Prefixes(work, build / "bench")
    load = os.getloadavg()
    results = {"command": " ".join(sys.argv)}

    if "save" in only:
        results["wine_check"] = []
        for shape in SHAPES:
            log(f"checking a grown {shape} file in Wine")
            results["wine_check"].append(check_in_wine(prefixes, shape))
        results["save"] = []
        for shape in SHAPES:
            for size in SIZES:
                log(f"save, {shape}, {size_label(size)}")
                runs = 9 if size >= 100_000_000 else 21
                results["save"].append(bench_save(prefixes, size, shape, runs))
    if "wine" in only:
        results["wine"] = []
        for size in SIZES:
            log(f"wine reg add, {size_label(size)}")
            runs = 3 if size >= 100_000_000 else 5
            results["wine"].append(bench_wine(prefixes, size, runs))
    if "find" in only:
        log("finding the prefix")
        results["find"] = bench_find(prefixes, 51)
        log("finding the prefix among 300 Proton prefixes")
        results["proton"] = bench_proton(prefixes, 51)
        log("finding the prefix among many Steam libraries")
        results["steam_libraries"] = bench_steam_libraries(prefixes, 11)
    if "startup" in only:
        log("start-up")
        results["startup"] = bench_startup(prefixes, build / "shell" / "furnelle", 21)

    rows = table(results)
    print()
    print_table(rows)
    print()
    for line in results.get("wine_check", []):
        print("Grown 10 MB file, " + line)
    print(f"{os.cpu_count()} CPUs, Linux {platform.release()}; load average (1, 5, 15 min) at "
          "the start " + ", ".join(f"{x:.1f}" for x in load) + ", at the end "
          + ", ".join(f"{x:.1f}" for x in os.getloadavg()))
    results["table"] = rows
    (build / "results.json").write_text(json.dumps(results, indent=1))
    print(f"Every figure is in {build / 'results.json'}")


if __name__ == "__main__":
    main()
