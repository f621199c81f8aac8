#!/usr/bin/env python3
"""Turns the timers' raw lines into the bench's figures: medians, ranges, ratios to the floor, drop latency.

Usage: bench/report.py [STARTUP DROPS [DROPS_A11Y]] [--windows WINDOWS]
"""
import argparse
import math
import statistics

START_TARGET = 1.05  # time to the first map, and processor time by then: at most this many times the floor's
MEMORY_MARGIN_MIB = 0.5  # peak memory: at most the floor's and this much more
DROP_TARGET_MS = 3.0  # the 95th percentile of a drop's latency stays at or under this


def fields(line):
    return dict(item.split("=", 1) for item in line.split() if "=" in item)


def nearest_rank(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def span(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return f"{statistics.median(values):8.1f} {unit} ({min(values):.1f}–{max(values):.1f})"


def read_runs(path, labels):
    runs = {label: {} for label in labels}
    for line in open(path, encoding="utf-8"):
        row = fields(line)
        runs[line.split()[0]][int(row["run"])] = row
    return runs


def ratios(game, floor):
    return [g / f for g, f in zip(game, floor)]


def ratio_span(game, floor):
    values = ratios(game, floor)
    return f"{statistics.median(values):.3f} ({min(values):.3f}–{max(values):.3f})"


def per_run_ratios(label, game, floor):
    print(f"per-run ratios, {label}: " + " ".join(f"{r:.2f}" for r in ratios(game, floor)))


def ratio_target(label, game, floor):
    median = statistics.median(ratios(game, floor))
    verdict = "met" if median <= START_TARGET else "MISSED"
    print(f"target {label} ≤ {START_TARGET:.2f}× floor: {verdict} (median ratio {median:.3f})")


def memory_target(label, game_kib, floor_kib):
    differences = [(g - f) / 1024 for g, f in zip(game_kib, floor_kib)]
    median = statistics.median(differences)
    verdict = "met" if median <= MEMORY_MARGIN_MIB else "MISSED"
    print(f"target {label} ≤ floor + {MEMORY_MARGIN_MIB} MiB: {verdict} (median difference {median:+.2f} MiB, "
          f"{min(differences):+.2f}–{max(differences):+.2f})")


def game_and_floor(runs, paired, key):
    """One figure of the game's and the floor's runs, paired run by run."""
    return ([float(runs["game"][n][key]) for n in paired], [float(runs["floor"][n][key]) for n in paired])


def targets(column, memory_key, memory_label):
    ratio_target("first map", *column["map_ms"])
    ratio_target("CPU to first map", *column["cpu_map_ms"])
    memory_target(memory_label, *column[memory_key])


def startup(path):
    runs = read_runs(path, ("game", "floor"))
    paired = sorted(set(runs["game"]) & set(runs["floor"]))
    unstable = [f"{who} run {n}" for who in runs for n, row in runs[who].items() if row["stable"] != "1"]
    wrong_size = [f"{who} run {n}" for who in runs for n, row in runs[who].items() if row["size"] != "216x283"]

    print(f"\nStart-up, {len(paired)} interleaved runs each: time from exec to the window's first map and first\n"
          f"full paint, processor time used by the first map and by the first full paint (all threads; steadier than\n"
          f"the clock on a busy machine), peak resident memory, processor time over the whole run (start, 0.3 s idle, close)")
    print(f"{'':18}{'Квадрелька':>32}{'floor (bare Qt)':>32}   ratio median (min–max)")
    column = {}
    for key, label, unit, scale in (("map_ms", "first map", "ms", 1.0), ("paint_ms", "first full paint", "ms", 1.0),
                                    ("cpu_map_ms", "CPU to first map", "ms", 1.0),
                                    ("cpu_paint_ms", "CPU to full paint", "ms", 1.0),
                                    ("rss_kib", "peak RSS", "MiB", 1 / 1024),
                                    ("cpu_ms", "CPU, whole run", "ms", 1.0)):
        game, floor = column[key] = game_and_floor(runs, paired, key)
        print(f"{label:18}{span(game, unit, scale):>32}{span(floor, unit, scale):>32}   {ratio_span(game, floor)}")
    for key, label in (("map_ms", "first map"), ("paint_ms", "first full paint"), ("rss_kib", "peak RSS")):
        per_run_ratios(label, *column[key])
    targets(column, "rss_kib", "peak RSS")
    drafts = sum(1 for who in runs for row in runs[who].values() if row["drafts"] != "0")
    if drafts:
        print(f"{drafts} run(s) first put an unpainted buffer on the screen; their first full paint is the next one")
    if unstable:
        print("warning: no full paint showed the settled picture in " + ", ".join(unstable))
    if wrong_size:
        print("warning: a window other than 216x283 was timed in " + ", ".join(wrong_size))


def drops(path, label):
    latencies, server, moved, summary = [], [], 0, {}
    for line in open(path, encoding="utf-8"):
        row = fields(line)
        if "drop" in row:
            if row["moved"] == "1":
                moved += 1
                latencies.append(float(row["latency_ms"]))
                server.append(int(row["server_ms"]))
        elif "drops" in row:
            summary = row
    print(f"\nDrop latency, {label}: release of the button to the repaint that shows the tile in the gap")
    if not latencies:
        print("no drop was measured")
        return
    p95 = nearest_rank(latencies, 0.95)
    print(f"drops {len(latencies)} measured, {moved} moved the tile, "
          f"{summary.get('failed', '?')} failed of {summary.get('drops', '?')}")
    print(f"median {statistics.median(latencies):.2f} ms, p95 {p95:.2f} ms, "
          f"min {min(latencies):.2f} ms, max {max(latencies):.2f} ms")
    print(f"cross-check on the X server's own clock (whole ms): median {statistics.median(server)} ms, "
          f"p95 {nearest_rank(server, 0.95)} ms, max {max(server)} ms")
    verdict = "met" if p95 <= DROP_TARGET_MS else "MISSED"
    print(f"target p95 ≤ {DROP_TARGET_MS:.0f} ms: {verdict}")


def windows(path):
    runs = read_runs(path, ("game", "floor", "win32"))
    paired = sorted(set(runs["game"]) & set(runs["floor"]))
    wrong_size = [f"{who} run {n}" for who in runs for n, row in runs[who].items() if row["client"] != "216x283"]

    print(f"\nWindows, under Wine: start-up, {len(paired)} interleaved runs each: time from CreateProcessW to the first\n"
          f"visible top-level window with a non-empty rectangle, processor time used by then (user and kernel, all\n"
          f"threads; in 10 ms steps under Wine), peak working set by then")
    print(f"{'':18}{'Квадрелька':>28}{'floor (bare Qt)':>28}{'Win32 window':>28}   Квадрелька/floor median (min–max)")
    column = {}
    for key, label, unit, scale in (("map_ms", "first map", "ms", 1.0), ("cpu_map_ms", "CPU to first map", "ms", 1.0),
                                    ("peak_ws_kib", "peak working set", "MiB", 1 / 1024)):
        game, floor = column[key] = game_and_floor(runs, paired, key)
        win32 = [float(row[key]) for row in runs["win32"].values()]
        print(f"{label:18}{span(game, unit, scale):>28}{span(floor, unit, scale):>28}{span(win32, unit, scale):>28}   "
              f"{ratio_span(game, floor)}")
    for key, label in (("map_ms", "first map"), ("peak_ws_kib", "peak working set")):
        per_run_ratios(label, *column[key])
    targets(column, "peak_ws_kib", "peak working set")
    if wrong_size:
        print("warning: a client area other than 216x283 was timed in " + ", ".join(wrong_size))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The bench's figures from the timers' raw lines.")
    parser.add_argument("linux", nargs="*", metavar="FILE", help="STARTUP DROPS [DROPS_A11Y], from bench/run's Linux side")
    parser.add_argument("--windows", metavar="FILE", help="the Windows timer's lines")
    arguments = parser.parse_args()
    if arguments.linux:
        startup(arguments.linux[0])
        if len(arguments.linux) > 1:
            drops(arguments.linux[1], "no accessibility bus")
        if len(arguments.linux) > 2:
            drops(arguments.linux[2], "with an accessibility bus")
    if arguments.windows:
        windows(arguments.windows)
