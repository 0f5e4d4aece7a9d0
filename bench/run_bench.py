#!/usr/bin/env python3
"""Runs every benchmark of Furnelle and prints one table; bench/run.sh builds what it needs first.

Each figure is set against its reference measured in the same run, runs alternating, so that a
busy shared machine slows both alike: the ratio is the result, absolute times are context.

    bench/run_bench.py BUILD_DIR [--quick] [--only save,check,edit,wine,startup,find,discovery]
"""

import argparse
import json
import os
import platform
import re
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

SIZES = [100_000, 1_000_000, 10_000_000, 100_000_000]
# Shapes of file (grow_user_reg): Wine-fresh keys at every size, the others at the large sizes.
SHAPES = ["wine-fresh", "small-keys", "long-hex"]
SHAPE_SIZES = {"wine-fresh": SIZES, "small-keys": SIZES[2:], "long-hex": SIZES[2:]}
PLAYER_KEY = r"HKCU\Software\Epic MegaGames\Jazz Jackrabbit 2 Special Edition\1.24\Player0"
MIB = 1024 * 1024


def log(message):
    print(message, file=sys.stderr, flush=True)


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def run(argv, env=None, output=None, check=True):
    """Runs a program with its output in a file (Wine misbehaves when writing to a pipe)."""
    with open(output or os.devnull, "wb") as out:
        result = subprocess.run(argv, env=env, stdout=out, stderr=subprocess.STDOUT)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({result.returncode})"
                           + (f", see {output}" if output else ""))
    return result.returncode


def run_json(argv, env=None):
    """Runs one of the bench programs, which print one JSON object, and returns it.

    Peak memory is what each program reads from /proc (VmHWM) for itself or its child: the
    rusage of a child forked from this interpreter would count the interpreter's own pages."""
    result = subprocess.run(argv, env=env, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))}: {result.stderr.decode(errors='replace')}")
    return json.loads(result.stdout)


def stats(values):
    values = sorted(values)
    quartiles = statistics.quantiles(values, n=4) if len(values) >= 2 else [values[0]] * 3
    return {"median": statistics.median(values), "q1": quartiles[0], "q3": quartiles[2],
            "min": values[0], "max": values[-1], "n": len(values)}


def paired_ratio(numerators, denominators):
    return stats([a / b for a, b in zip(numerators, denominators)])


def size_label(size):
    return f"{size / 1e6:g} MB"


class Prefixes:
    """Throwaway Wine prefixes under WORK: a template from wineboot, one copy per file size."""

    def __init__(self, work, bin_dir):
        self.work = work
        self.bin = bin_dir
        self.template = work / "template"

    def ensure_template(self):
        if (self.template / "user.reg").exists():
            return
        log("making a Wine prefix with wineboot --init (once)")
        building = self.work / "template.new"
        shutil.rmtree(building, ignore_errors=True)
        building.parent.mkdir(parents=True, exist_ok=True)
        env = wine_env(building)
        run(["wineboot", "--init"], env=env, output=self.work / "wineboot.log", check=False)
        run(["wineserver", "-w"], env=env, check=False)
        if not (building / "user.reg").exists():
            raise RuntimeError(f"wineboot --init failed, see {self.work / 'wineboot.log'}")
        building.rename(self.template)

    def copy(self, name):
        """A fresh copy of the template; drive_c is hard-linked, since Wine only reads it here."""
        target = self.work / name
        self.stop_wineserver(target)
        shutil.rmtree(target, ignore_errors=True)
        return self.copy_to(target)

    def copy_to(self, target):
        target.mkdir(parents=True)
        run(["cp", "-al", str(self.template / "drive_c"), str(target)])
        for entry in self.template.iterdir():
            if entry.name != "drive_c":
                run(["cp", "-a", str(entry), str(target)])
        return target

    def grown(self, name, size, shape="wine-fresh"):
        prefix = self.copy(name)
        run([self.bin / "grow_user_reg", self.template / "user.reg", prefix / "user.reg", str(size),
             shape])
        return prefix

    @staticmethod
    def stop_wineserver(prefix):
        if prefix.exists():
            env = wine_env(prefix)
            run(["wineserver", "-k"], env=env, check=False)
            run(["wineserver", "-w"], env=env, check=False)


def count_values(text):
    return sum(1 for line in text.splitlines() if line.startswith('"') or line.startswith("@="))


def check_in_wine(prefixes, size, shape):
    """Wine's own reader sees every generated value: `reg export HKCU`, before and after growing."""
    counts = {}
    for name, prefix in (("base", prefixes.copy("check-base")),
                         ("grown", prefixes.grown("check-grown", size, shape))):
        file_values = count_values((prefix / "user.reg").read_text("utf-8", "surrogateescape"))
        exported = prefix / "export.reg"
        run(["wine", "reg", "export", "HKCU", str(exported), "/y"], env=wine_env(prefix),
            output=prefix / "export.log")
        run(["wineserver", "-w"], env=wine_env(prefix), check=False)
        counts[name] = (file_values, count_values(exported.read_text("utf-16")))
        shutil.rmtree(prefix, ignore_errors=True)
    file_added = counts["grown"][0] - counts["base"][0]
    wine_added = counts["grown"][1] - counts["base"][1]
    return {"size": size, "shape": shape, "values_added_to_file": file_added,
            "values_wine_read": wine_added, "ok": file_added == wine_added and file_added > 0}


def bench_save(prefixes, bin_dir, size, runs, shape):
    prefix = prefixes.grown(f"save-{shape}-{size}", size, shape)
    actual = (prefix / "user.reg").stat().st_size
    # In one process, alternating, as the window saves: the time a click costs.
    loop = run_json([bin_dir / "save_bench", "loop", prefix, str(runs)])
    # The same with user.reg read from the disk by both: its pages (only its own) are evicted
    # from the page cache before each run.
    cold = None
    steps = None
    if size >= 10_000_000:
        cold = run_json([bin_dir / "save_bench", "loop", prefix, str(runs), "cold"])
        # Where the time beyond the floor goes: each step of the store's save, timed.
        steps = {name: stats(values) for name, values in
                 run_json([bin_dir / "save_bench", "steps", prefix, str(runs)]).items()}
    # One process per save, alternating with the floor: whole-process peak memory and time.
    once = {"save": [], "floor": []}
    for i in range(max(3, runs // 2)):
        for what in (("save", "floor") if i % 2 == 0 else ("floor", "save")):
            one = run_json([bin_dir / "save_bench", "once", what, prefix])
            once[what].append((one["ms"], one["peak_rss_kib"]))
    shutil.rmtree(prefix, ignore_errors=True)
    return {
        "size": size, "shape": shape, "bytes": actual,
        "save_ms": stats(loop["save_ms"]), "floor_ms": stats(loop["floor_ms"]),
        "save_over_floor": paired_ratio(loop["save_ms"], loop["floor_ms"]),
        "cold": cold and {"save_ms": stats(cold["save_ms"]), "floor_ms": stats(cold["floor_ms"]),
                          "save_over_floor": paired_ratio(cold["save_ms"], cold["floor_ms"])},
        "steps_ms": steps,
        "process_save_ms": stats([ms for ms, _ in once["save"]]),
        "process_floor_ms": stats([ms for ms, _ in once["floor"]]),
        "save_peak_rss_kib": stats([rss for _, rss in once["save"]]),
        "floor_peak_rss_kib": stats([rss for _, rss in once["floor"]]),
    }


def callgrind_instructions(argv, function):
    """Instructions executed inside `function` (and what it calls), counted by callgrind."""
    result = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                             f"--toggle-collect={function}", "--callgrind-out-file=/dev/null",
                             *map(str, argv)], capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    if result.returncode != 0 or not found:
        raise RuntimeError(f"callgrind failed: {result.stderr[-2000:]}")
    return int(found.group(1))


def bench_check(prefixes, bin_dir, size, runs, shape):
    """The whole-file check of a save alone (PlanValue on the file in memory): GB/s as a save
    runs it, in pieces on every processor, and on one processor alone; and instructions a byte,
    which a busy machine does not change."""
    grown = prefixes.work / f"check-{shape}-{size}.reg"
    run([bin_dir / "grow_user_reg", prefixes.template / "user.reg", grown, str(size), shape])
    timed = run_json([bin_dir / "check_bench", grown, str(runs)])
    result = {"size": size, "shape": shape, "bytes": timed["bytes"], "ms": stats(timed["ms"]),
              "one_core_ms": stats(timed["one_core_ms"])}
    result["gb_per_s"] = timed["bytes"] / (result["ms"]["median"] / 1000) / 1e9
    result["one_core_gb_per_s"] = timed["bytes"] / (result["one_core_ms"]["median"] / 1000) / 1e9
    if shutil.which("valgrind") and size <= 10_000_000:
        # One run of the check only: check_bench's untimed one, on one processor.
        instructions = callgrind_instructions([bin_dir / "check_bench", grown, 0],
                                              "profile::wine::PlanValueInPieces*")
        result["instructions_per_byte"] = instructions / timed["bytes"]
    grown.unlink()
    return result


def bench_wine(prefixes, size, runs, save_process_ms):
    """`wine reg add`, as a Linux user would set the value by hand, cold and warm."""
    prefix = prefixes.grown(f"wine-{size}", size)
    env = wine_env(prefix)
    log_file = prefix / "reg.log"
    add = ["wine", "reg", "add", PLAYER_KEY, "/v", "Name", "/f", "/d"]
    result = {"size": size, "cold_returned_ms": [], "cold_durable_ms": [],
              "warm_returned_ms": [], "warm_durable_ms": []}

    def flush():
        run(["wineserver", "-k"], env=env, check=False)
        run(["wineserver", "-w"], env=env, check=False)

    for i in range(runs):
        flush()
        value = f"Cold{i}"
        start = time.perf_counter()
        run(add + [value], env=env, output=log_file)
        returned = time.perf_counter()
        flush()
        durable = time.perf_counter()
        if f'"Name"="{value}"' not in (prefix / "user.reg").read_text("utf-8", "surrogateescape"):
            raise RuntimeError(f"wine reg add did not reach {prefix / 'user.reg'}")
        result["cold_returned_ms"].append((returned - start) * 1000)
        result["cold_durable_ms"].append((durable - start) * 1000)

        # Warm: a wineserver already up with the registry loaded, and Wine's services started.
        run(["wineserver", "-p"], env=env, check=False)
        run(add + [f"Prime{i}"], env=env, output=log_file)
        value = f"Warm{i}"
        start = time.perf_counter()
        run(add + [value], env=env, output=log_file)
        returned = time.perf_counter()
        flush()
        durable = time.perf_counter()
        result["warm_returned_ms"].append((returned - start) * 1000)
        result["warm_durable_ms"].append((durable - start) * 1000)
    flush()
    shutil.rmtree(prefix, ignore_errors=True)
    for key in ("cold_returned_ms", "cold_durable_ms", "warm_returned_ms", "warm_durable_ms"):
        values = result[key]
        result[key] = stats(values)
        result[key.replace("_ms", "_over_save")] = result[key]["median"] / save_process_ms
    return result


def bench_edit(bin_dir, template):
    out_file = bin_dir / "set_value_benchmark.json"
    run([bin_dir / "set_value_benchmark", f"--base_user_reg={template / 'user.reg'}",
         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true",
         f"--benchmark_out={out_file}", "--benchmark_out_format=json"],
        output=bin_dir / "set_value_benchmark.log")
    rows = []
    for b in json.loads(out_file.read_text())["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, size = re.match(r"(\w+/\w+)/(\d+)", b["name"]).groups()
        rows.append({"case": name, "size": int(size), "ms": b["real_time"],
                     "mb_per_s": b["bytes_per_second"] / 1e6})
    return rows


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


def make_home(prefixes, work, games):
    """A home with a few hundred folders and several launchers' prefixes, one holding the game,
    and `games` folders of other games in ~/Games, each with its Lutris configuration."""
    home = work / "find-home"
    shutil.rmtree(home, ignore_errors=True)
    for parent, count in HOME_OTHER_FOLDERS.items():
        for i in range(count):
            (home / parent / f"folder-{i:03}" / "sub").mkdir(parents=True)
    # Lutris lists its games in pga.db beside their configurations.
    (home / ".local/share/lutris/games").mkdir(parents=True)
    database = sqlite3.connect(home / ".local/share/lutris/pga.db")
    database.execute("CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, "
                     "runner TEXT, directory TEXT, installed INTEGER, configpath TEXT)")
    for i in range(games):
        # Games of other runners: folders beside the Lutris prefixes, none of them a prefix.
        game = home / "Games" / f"native-game-{i:03}"
        (game / "data").mkdir(parents=True)
        (game / "start.sh").write_text("#!/bin/sh\n")
        config = home / ".local/share/lutris/games" / f"native-game-{i:03}-1700000000.yml"
        config.write_text(f"game:\n  exe: {game}/start.sh\nsystem: {{}}\n")
        database.execute("INSERT INTO games (name, slug, runner, directory, installed, configpath) "
                         "VALUES (?, ?, 'linux', ?, 1, ?)", (f"Native game {i}", f"native-game-{i:03}",
                                                             str(game), config.stem))
    for where in HOME_PREFIXES:
        prefixes.copy_to(home / where)
    with open(home / HOME_PREFIXES[-1] / "user.reg", "a") as user_reg:
        user_reg.write(GAME_SECTION)
    (home / ".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml").write_text(
        f"game:\n  prefix: {home / HOME_PREFIXES[-1]}\nwine: {{}}\n")
    database.execute("INSERT INTO games (name, slug, runner, directory, installed, configpath) "
                     "VALUES ('Jazz Jackrabbit 2', 'jazz-jackrabbit-2', 'wine', ?, 1, "
                     "'jazz-jackrabbit-2-1700000000')", (str(home / HOME_PREFIXES[-1]),))
    database.commit()
    database.close()
    (home / ".local/share/Steam/steamapps/libraryfolders.vdf").write_text(
        f'"libraryfolders"\n{{\n\t"0"\n\t{{\n\t\t"path"\t\t"{home}/.local/share/Steam"\n\t}}\n}}\n')
    (home / ".steam").mkdir()
    (home / ".steam/steam").symlink_to(home / ".local/share/Steam")
    # The folders of the home itself, not those inside the prefixes.
    folders = sum(1 for p in home.rglob("*") if p.is_dir() and "drive_c" not in p.parts)
    return home, folders


def bench_find(prefixes, bin_dir, runs, games):
    home, folders = make_home(prefixes, prefixes.work, games)
    prefix = prefixes.grown("find-save", 1_000_000)
    loop = run_json([bin_dir / "find_prefix_bench", home, prefix, str(runs)])
    expected = home / HOME_PREFIXES[-1]
    if Path(loop["found"]) != expected:
        raise RuntimeError(f"found {loop['found']}, not {expected}")
    size = (prefix / "user.reg").stat().st_size
    shutil.rmtree(prefix, ignore_errors=True)
    shutil.rmtree(home, ignore_errors=True)
    return {"prefixes": len(HOME_PREFIXES), "folders": folders, "bytes": size, "games": games,
            "find_ms": stats(loop["find_ms"]), "save_ms": stats(loop["save_ms"]),
            "find_over_save": paired_ratio(loop["find_ms"], loop["save_ms"])}


def bench_discovery(bin_dir, work, runs):
    """The search in a home of 300 Proton prefixes and the launchers' records (the home made by
    discovery_bench itself), warm and cold, against a plain walk of the same home."""
    loop = run_json([bin_dir / "discovery_bench", work, str(runs)])
    out = {key: stats(loop[key]) for key in
           ("warm_search_ms", "warm_walk_ms", "cold_search_ms", "cold_walk_ms")}
    out.update(entries=loop["entries"], search_bytes_read=loop["search_bytes_read"],
               warm_over_walk=paired_ratio(loop["warm_search_ms"], loop["warm_walk_ms"]),
               cold_over_walk=paired_ratio(loop["cold_search_ms"], loop["cold_walk_ms"]))
    out["cold_over_warm"] = out["cold_search_ms"]["median"] / out["warm_search_ms"]["median"]
    return out


def bench_shortcuts(bin_dir, work, runs):
    """The search in a Steam folder with many library folders and many games added by hand that
    name the game, at two sizes, the second with twice the libraries and twice the games: a
    search linear in the records' size takes twice as long, one that looks up every library for
    every game four times."""
    out = []
    for libraries, shortcuts in ((1000, 500), (2000, 1000)):
        loop = run_json([bin_dir / "shortcuts_bench", work, str(libraries), str(shortcuts),
                         str(runs)])
        out.append({"libraries": libraries, "shortcuts": shortcuts,
                    "search_ms": stats(loop["search_ms"]), "pending": loop["pending"]})
    return out


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            self.display = ":" + display.readline().strip()

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


def bench_startup(bin_dir, furnelle, runs, work):
    xvfb = Xvfb()
    try:
        env = dict(os.environ, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        # The window never reads the registry on start, but a prefix of its own keeps it away
        # from any real one all the same.
        env.update(wine_env(work / "template"))
        watcher = bin_dir / "first_frame"
        references = {}
        programs = {"furnelle": [str(furnelle)]}
        # Fonts, caches and the reference picture of each window once, untimed.
        reference = work / "furnelle.ppm"
        size = run_json([watcher, "--record", reference, "--", *programs["furnelle"]], env)
        bare = [str(bin_dir / "bare_window"), str(size["width"]), str(size["height"])]
        programs["bare"] = bare
        programs["label"] = bare + ["label"]
        references["furnelle"] = reference
        for name in ("bare", "label"):
            references[name] = work / f"{name}.ppm"
            run_json([watcher, "--record", references[name], "--", *programs[name]], env)

        samples = {name: [] for name in programs}
        order = list(programs)
        for i in range(runs):
            for name in order[i % 3:] + order[:i % 3]:
                samples[name].append(run_json([watcher, "--reference", references[name], "--",
                                               *programs[name]], env))
    finally:
        xvfb.close()
    frame = {name: [s["first_frame_ms"] for s in samples[name]] for name in samples}
    rss = {name: [s["peak_rss_kib"] for s in samples[name]] for name in samples}
    median_rss = {name: statistics.median(rss[name]) for name in rss}
    return {
        "window": f"{size['width']}x{size['height']}",
        "furnelle_ms": stats(frame["furnelle"]), "bare_ms": stats(frame["bare"]),
        "label_ms": stats(frame["label"]),
        "ratio": paired_ratio(frame["furnelle"], frame["bare"]),
        "ratio_to_label": paired_ratio(frame["furnelle"], frame["label"]),
        "label_ratio": paired_ratio(frame["label"], frame["bare"]),
        "furnelle_rss_kib": stats(rss["furnelle"]), "bare_rss_kib": stats(rss["bare"]),
        "label_rss_kib": stats(rss["label"]),
        "rss_extra_mib": (median_rss["furnelle"] - median_rss["bare"]) / 1024,
        "rss_extra_over_label_mib": (median_rss["furnelle"] - median_rss["label"]) / 1024,
        "samples": samples,
    }


# The steps of a save that save_bench times, in their order, and those of the floor.
STEPS = ("read", "check", "write", "sync", "wine looks", "swap", "sync folder", "close")
FLOOR_STEPS = ("copy", "sync", "rename", "close")


def spread(s, unit=""):
    return f"{s['median']:.1f}{unit} [{s['q1']:.1f}-{s['q3']:.1f}]"


def print_table(results):
    rows = []  # (measure, figure, against, ratio, target, met)

    def row(measure, figure, against, ratio, target, met):
        mark = "" if met is None else ("met" if met else "MISSED")
        rows.append((measure, figure, against, ratio, target, mark))

    if "startup" in results:
        s = results["startup"]
        row(f"start-up to first full frame ({s['window']})", spread(s["furnelle_ms"], " ms"),
            "bare Qt window " + spread(s["bare_ms"], " ms"),
            f"{s['ratio']['median']:.2f}x", "<= 1.2x", s["ratio"]["median"] <= 1.2)
        row("start-up, bare window + one label", spread(s["label_ms"], " ms"),
            "bare Qt window", f"{s['label_ratio']['median']:.2f}x", "(context: text)", None)
        row("start-up, Furnelle", "", "bare window + one label",
            f"{s['ratio_to_label']['median']:.2f}x", "(context)", None)
        row("start-up peak memory", f"{s['furnelle_rss_kib']['median'] / 1024:.1f} MiB",
            f"bare {s['bare_rss_kib']['median'] / 1024:.1f} MiB",
            f"+{s['rss_extra_mib']:.1f} MiB", "<= +10 MiB", s["rss_extra_mib"] <= 10)
        row("start-up peak memory, Furnelle", "",
            f"bare + label {s['label_rss_kib']['median'] / 1024:.1f} MiB",
            f"+{s['rss_extra_over_label_mib']:.1f} MiB", "(context)", None)
    for s in results.get("save", []):
        label = f"{s['shape']}, {size_label(s['size'])}"
        big = s["size"] >= 10_000_000
        for name, side in (("save", s), ("save, cold cache", s["cold"])):
            if not side:
                continue
            ratio = side["save_over_floor"]["median"]
            row(f"{name}, {label}", spread(side["save_ms"], " ms"),
                "copy+fsync floor " + spread(side["floor_ms"], " ms"), f"{ratio:.2f}x",
                "<= 1.5x" if big else "(context)", ratio <= 1.5 if big else None)
        if s.get("steps_ms"):
            steps = s["steps_ms"]
            figure = ", ".join(f"{name} {steps[name]['median']:.1f}" for name in STEPS)
            row(f"save steps (ms), {label}", figure,
                f"save {steps['save']['median']:.1f}, floor {steps['floor']['median']:.1f}", "",
                "(context)", None)
            floor = ", ".join(f"{name} {steps['floor ' + name]['median']:.1f}"
                              for name in FLOOR_STEPS)
            row(f"floor steps (ms), {label}", floor, "", "", "(context)", None)
        # Above what the floor's process holds (the program and libraries, its 1 MiB buffer),
        # which a small file would otherwise drown in.
        peak = s["save_peak_rss_kib"]["median"] / 1024
        floor_peak = s["floor_peak_rss_kib"]["median"] / 1024
        file_mib = s["bytes"] / MIB
        above = (peak - floor_peak) / file_mib
        row(f"save peak memory, {label}", f"{peak:.1f} MiB",
            f"floor process {floor_peak:.1f} MiB, file {file_mib:.1f} MiB",
            f"{above:.2f}x file above", "<= 1.1x" if big else "(context)",
            above <= 1.1 if big else None)
    for c in results.get("check", []):
        label = f"{c['shape']}, {size_label(c['size'])}"
        row(f"check, one processor, {label}", spread(c["one_core_ms"], " ms"), "",
            f"{c['one_core_gb_per_s']:.2f} GB/s", ">= 1 GB/s", c["one_core_gb_per_s"] >= 1)
        row(f"check, in pieces, {label}", spread(c["ms"], " ms"), "",
            f"{c['gb_per_s']:.2f} GB/s", "(context)", None)
        if "instructions_per_byte" in c:
            row(f"check instructions, {label}", f"{c['instructions_per_byte']:.2f} a byte", "",
                "", "(context)", None)
    for w in results.get("wine", []):
        label = size_label(w["size"])
        ours = next(s for s in results["save"]
                    if s["size"] == w["size"] and s["shape"] == "wine-fresh")["process_save_ms"]
        row(f"wine reg add cold (on disk), {label}", spread(w["cold_durable_ms"], " ms"),
            "save process " + spread(ours, " ms"), f"{w['cold_durable_over_save']:.1f}x slower",
            ">= 10x", w["cold_durable_over_save"] >= 10)
        row(f"wine reg add cold (returned), {label}", spread(w["cold_returned_ms"], " ms"), "",
            f"{w['cold_returned_over_save']:.1f}x slower", ">= 10x",
            w["cold_returned_over_save"] >= 10)
        row(f"wine reg add warm (in memory), {label}", spread(w["warm_returned_ms"], " ms"), "",
            f"{w['warm_returned_over_save']:.1f}x", "(context)", None)
        row(f"wine reg add warm (+ flush), {label}", spread(w["warm_durable_ms"], " ms"), "",
            f"{w['warm_durable_over_save']:.1f}x", "(context)", None)
    for f in results.get("find", []):
        ratio = f["find_over_save"]["median"]
        typical = f is results["find"][0]
        row(f"finding the prefix, {f['prefixes']} prefixes, {f['folders']} folders, "
            f"{f['games']} games in ~/Games", spread(f["find_ms"], " ms"),
            f"save, {f['bytes'] / 1e6:.1f} MB " + spread(f["save_ms"], " ms"),
            f"{ratio:.3f}x", "<= 0.1x" if typical else "(context)", ratio <= 0.1 if typical else None)
    if "discovery" in results:
        d = results["discovery"]
        home = f"300 Proton prefixes, {d['entries']} entries"
        warm = d["warm_search_ms"]["median"]
        row(f"finding the prefix, warm, {home}", spread(d["warm_search_ms"], " ms"),
            "plain walk " + spread(d["warm_walk_ms"], " ms"),
            f"{d['warm_over_walk']['median']:.3f}x", "< 20 ms", warm < 20)
        row(f"finding the prefix, cold, {home}", spread(d["cold_search_ms"], " ms"),
            "plain walk " + spread(d["cold_walk_ms"], " ms"),
            f"{d['cold_over_warm']:.1f}x warm", "<= 10x warm", d["cold_over_warm"] <= 10)
        row("finding the prefix, bytes read", f"{d['search_bytes_read'] / 1e6:.1f} MB", "", "",
            "(context)", None)
    shortcuts = results.get("shortcuts", [])
    for small, large in zip(shortcuts, shortcuts[1:]):
        factor = large["search_ms"]["median"] / small["search_ms"]["median"]
        row(f"finding the prefix, {large['libraries']} Steam libraries, {large['shortcuts']} "
            "games added by hand", spread(large["search_ms"], " ms"),
            f"{small['libraries']} and {small['shortcuts']} " + spread(small["search_ms"], " ms"),
            f"{factor:.1f}x", "<= 3x (linear: 2x)", factor <= 3)
    for e in results.get("edit", []):
        row(f"{e['case']}, {size_label(e['size'])}", f"{e['ms']:.2f} ms", "",
            f"{e['mb_per_s']:.0f} MB/s", "(context)", None)

    headers = ("measure", "figure: median [q1-q3]", "against", "ratio", "target", "")
    widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(len(headers))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(headers))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    return rows


def growth(saves):
    """Time and memory per MB from one size to the next, for each shape: flat means linear."""
    out = []
    pairs = [(a, b) for a, b in zip(saves, saves[1:]) if a["shape"] == b["shape"]]
    for a, b in pairs:
        scale = b["bytes"] / a["bytes"]
        out.append({"shape": a["shape"], "from": a["size"], "to": b["size"],
                    "time_factor": b["save_ms"]["median"] / a["save_ms"]["median"],
                    "floor_time_factor": b["floor_ms"]["median"] / a["floor_ms"]["median"],
                    "memory_factor": b["save_peak_rss_kib"]["median"]
                    / a["save_peak_rss_kib"]["median"], "size_factor": scale})
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--quick", action="store_true", help="fewer runs, for a first look")
    parser.add_argument("--only",
                        default="save,check,edit,wine,startup,find,discovery,shortcuts")
    parser.add_argument("--furnelle", type=Path)
    args = parser.parse_args()
    only = set(args.only.split(","))
    bin_dir = (args.build / "bench").resolve()
    work = args.build.resolve() / "bench-work"
    work.mkdir(parents=True, exist_ok=True)
    prefixes = Prefixes(work, bin_dir)
    results = {"machine": {"cpus": os.cpu_count(), "load": os.getloadavg(),
                           "kernel": platform.release()}, "command": " ".join(sys.argv)}

    if only & {"save", "check", "wine", "startup", "find"}:
        prefixes.ensure_template()
    if "save" in only or "wine" in only:
        results["wine_check"] = []
        for shape in SHAPES:
            log(f"checking a grown {shape} file in Wine")
            results["wine_check"].append(check_in_wine(prefixes, 10_000_000, shape))
        results["save"] = []
        for shape in SHAPES:
            for size in SHAPE_SIZES[shape]:
                log(f"save, {shape}, {size_label(size)}")
                runs = 5 if args.quick else (9 if size >= 100_000_000 else 21)
                results["save"].append(bench_save(prefixes, bin_dir, size, runs, shape))
        results["save_growth"] = growth(results["save"])
    if "check" in only:
        results["check"] = []
        for shape in SHAPES:
            for size in SHAPE_SIZES[shape][-2:]:
                log(f"check, {shape}, {size_label(size)}")
                runs = 5 if args.quick else 21
                results["check"].append(bench_check(prefixes, bin_dir, size, runs, shape))
    if "wine" in only:
        results["wine"] = []
        for size in SIZES:
            log(f"wine reg add, {size_label(size)}")
            ours = next(s for s in results["save"]
                        if s["size"] == size and s["shape"] == "wine-fresh")
            runs = 2 if args.quick else (3 if size >= 100_000_000 else 5)
            results["wine"].append(bench_wine(prefixes, size, runs,
                                              ours["process_save_ms"]["median"]))
    if "find" in only:
        log("finding the prefix")
        # A home as most players have one, then one with a large Lutris library.
        results["find"] = [bench_find(prefixes, bin_dir, 11 if args.quick else 51, games)
                           for games in (20, 300)]
    if "discovery" in only:
        log("finding the prefix among 300 Proton prefixes")
        results["discovery"] = bench_discovery(bin_dir, work, 11 if args.quick else 51)
    if "shortcuts" in only:
        log("finding the prefix among many Steam libraries and games added by hand")
        results["shortcuts"] = bench_shortcuts(bin_dir, work, 5 if args.quick else 11)
    if "edit" in only:
        log("the pure edit (Google Benchmark)")
        results["edit"] = bench_edit(bin_dir, prefixes.template)
    if "startup" in only:
        furnelle = args.furnelle or (args.build / "shell" / "furnelle")
        if furnelle.exists():
            log("start-up")
            results["startup"] = bench_startup(bin_dir, furnelle.resolve(),
                                               5 if args.quick else 21, work)
        else:
            log(f"start-up skipped: {furnelle} is not built")

    print()
    rows = print_table(results)
    print()
    for c in results.get("wine_check", []):
        print(f"Grown {c['shape']} {size_label(c['size'])} file read by Wine (reg export HKCU): "
              f"{c['values_wine_read']} of {c['values_added_to_file']} generated values "
              f"({'ok' if c['ok'] else 'MISMATCH'})")
    for g in results.get("save_growth", []):
        print(f"{g['shape']}, {size_label(g['from'])} -> {size_label(g['to'])}: "
              f"size x{g['size_factor']:.1f}, "
              f"save time x{g['time_factor']:.1f} (floor x{g['floor_time_factor']:.1f}), "
              f"peak memory x{g['memory_factor']:.1f}")
    load_at_end = os.getloadavg()
    print(f"Load average (1, 5, 15 min) on {os.cpu_count()} CPUs: at the start "
          + ", ".join(f"{x:.1f}" for x in results["machine"]["load"]) + "; at the end "
          + ", ".join(f"{x:.1f}" for x in load_at_end))
    results["machine"]["load_at_end"] = load_at_end
    results["table"] = [dict(zip(("measure", "figure", "against", "ratio", "target", "met"), r))
                        for r in rows]
    out = args.build.resolve() / "results.json"
    out.write_text(json.dumps(results, indent=1))
    print(f"\nWritten to {out}")


if __name__ == "__main__":
    main()
