#!/usr/bin/env python3
"""Turns the watcher's raw lines into the bench's figures: medians, ranges, ratios to the floor, drop latency."""
import math
import statistics
import sys

START_TARGET = 1.10  # at most this many times the floor, for the first paint and for the peak memory
DROP_TARGET_MS = 3.0  # the 95th percentile of a drop's latency stays at or under this


def fields(line):
    return dict(item.split("=", 1) for item in line.split() if "=" in item)


def nearest_rank(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def span(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return f"{statistics.median(values):8.1f} {unit} ({min(values):.1f}–{max(values):.1f})"


def startup(path):
    runs = {"game": {}, "floor": {}}
    for line in open(path, encoding="utf-8"):
        who = line.split()[0]
        row = fields(line)
        runs[who][int(row["run"])] = row
    paired = sorted(set(runs["game"]) & set(runs["floor"]))
    unstable = [f"{who} run {n}" for who in runs for n, row in runs[who].items() if row["stable"] != "1"]
    wrong_size = [f"{who} run {n}" for who in runs for n, row in runs[who].items() if row["size"] != "216x283"]

    print(f"\nStart-up, {len(paired)} interleaved runs each: time from exec to the window's first map and first\n"
          f"full paint, processor time used by the first full paint (all threads; steadier than the clock on a busy\n"
          f"machine), peak resident memory, processor time over the whole run (start, 0.3 s idle, close)")
    print(f"{'':18}{'Квадрелька':>32}{'floor (bare Qt)':>32}   ratio median (min–max)")
    verdicts = []
    for key, label, unit, scale in (("map_ms", "first map", "ms", 1.0), ("paint_ms", "first full paint", "ms", 1.0),
                                    ("cpu_paint_ms", "CPU to full paint", "ms", 1.0),
                                    ("rss_kib", "peak RSS", "MiB", 1 / 1024),
                                    ("cpu_ms", "CPU, whole run", "ms", 1.0)):
        game = [float(runs["game"][n][key]) for n in paired]
        floor = [float(runs["floor"][n][key]) for n in paired]
        ratios = [g / f for g, f in zip(game, floor)]
        median_ratio = statistics.median(ratios)
        print(f"{label:18}{span(game, unit, scale):>32}{span(floor, unit, scale):>32}   "
              f"{median_ratio:.3f} ({min(ratios):.3f}–{max(ratios):.3f})")
        if key in ("paint_ms", "cpu_paint_ms", "rss_kib"):
            verdicts.append((label, median_ratio))
    for key, label in (("paint_ms", "first full paint"), ("rss_kib", "peak RSS")):
        ratios = [float(runs["game"][n][key]) / float(runs["floor"][n][key]) for n in paired]
        print(f"per-run ratios, {label}: " + " ".join(f"{r:.2f}" for r in ratios))
    for label, ratio in verdicts:
        verdict = "met" if ratio <= START_TARGET else "MISSED"
        print(f"target {label} ≤ {START_TARGET:.2f}× floor: {verdict} (median ratio {ratio:.3f})")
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


if __name__ == "__main__":
    startup(sys.argv[1])
    drops(sys.argv[2], "no accessibility bus")
    if len(sys.argv) > 3:
        drops(sys.argv[3], "with an accessibility bus")
