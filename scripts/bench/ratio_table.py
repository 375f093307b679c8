"""The table that ends `make bench`: ratios between measures of the same run,
read from the benchmarks' JSON files (--benchmark_out), each with its goal.

    python3 ratio_table.py DIR    # every *.json in DIR
"""
import glob
import json
import math
import os
import re
import sys

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(folder):
    runs = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        # A benchmark run more than once counts by its median.
        medians = {b["run_name"] for b in data.get("benchmarks", [])
                   if b.get("aggregate_name") == "median"}
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
            elif b.get("run_name") in medians:
                continue
            # BM_X/1/0/iterations:2/manual_time -> BM_X/1/0
            key = re.sub(r"/(iterations|repeats|manual_time|real_time|min_time)[^/]*", "",
                         b.get("run_name", b["name"]))
            unit = SECONDS[b.get("time_unit", "ns")]
            b["seconds"] = b["real_time"] * unit
            b["cpu_seconds"] = b["cpu_time"] * unit
            runs[key] = b
    return runs


class Table:
    def __init__(self, runs):
        self.runs = runs
        # (section, what, value text, goal text, met: True/False/None, note)
        self.lines = []

    def get(self, key, field="seconds"):
        b = self.runs.get(key)
        return None if b is None or field not in b else float(b[field])

    def add(self, section, what, value, goal, fmt="{:.2f}×", note=""):
        """goal: (">=" or "<=", number) or None for a line shown for itself."""
        if value is None or (isinstance(value, float) and math.isnan(value)):
            self.lines.append((section, what, "not measured", self.goal_text(goal, fmt), False, ""))
            return
        met = None
        if goal is not None:
            op, limit = goal
            met = value >= limit if op == ">=" else value <= limit
        self.lines.append((section, what, fmt.format(value), self.goal_text(goal, fmt), met, note))

    @staticmethod
    def goal_text(goal, fmt):
        if goal is None:
            return "—"
        op, limit = goal
        return ("≥ " if op == ">=" else "≤ ") + fmt.format(limit)

    def ratio(self, a, b):
        return None if a is None or b is None or b == 0 else a / b

    def build(self):
        self.parsing()
        self.search()
        self.sizes()
        self.window()
        self.swarm()
        self.serve()

    def parsing(self):
        # CPU time per parse: ours and std::regex as Google Benchmark measures
        # it, Python's as the script measures it (its manual time).
        def cpu(key):
            return self.get(key, "seconds" if key.startswith("BM_ParsePython") else "cpu_seconds")

        for engine in (1, 2, 3):
            for kind, label in ((0, "site page"), (1, "1 MB page")):
                ours = f"BM_ParseResultPage/{engine}/{kind}"
                rows = self.get(ours, "rows")
                for other, name, goal in (("BM_ParseStdRegex", "std::regex", 20),
                                          ("BM_ParsePython", "Python re", 3)):
                    key = f"{other}/{engine}/{kind}"
                    note = ""
                    other_rows = self.get(key, "rows")
                    if rows is not None and other_rows is not None and rows != other_rows:
                        note = f"rows differ: {rows:.0f} vs {other_rows:.0f}"
                    self.add("Page parsing", f"引擎{engine}, {label}: vs {name}",
                             self.ratio(cpu(key), cpu(ours)), (">=", goal), note=note)

    def search(self):
        section = "Search, 200 pages"
        for latency, label in ((100, "100 ms latency"), (0, "zero latency")):
            ours, py = f"BM_Search200Pages/{latency}/0", f"BM_Search200Pages/{latency}/1"
            wall, ideal = self.get(ours), self.get(ours, "ideal_s")
            timed = latency > 0
            self.add(section, f"{label}: wall vs ideal for five workers "
                     f"({ideal if ideal is not None else 0:.2f} s)",
                     self.ratio(wall, ideal), ("<=", 1.05) if timed else None)
            self.add(section, f"{label}: wall vs Python",
                     self.ratio(wall, self.get(py)), ("<=", 1.10) if timed else None)
            self.add(section, f"{label}: CPU time vs Python",
                     self.ratio(self.get(ours, "cpu_s"), self.get(py, "cpu_s")),
                     ("<=", 1 / 3) if timed else None)
            ours_rss, py_rss = self.get(ours, "peak_rss_mb"), self.get(py, "peak_rss_mb")
            self.add(section, f"{label}: peak memory vs Python", self.ratio(ours_rss, py_rss),
                     ("<=", 2 / 3) if timed else None,
                     note=f"{ours_rss:.1f} vs {py_rss:.1f} MB" if ours_rss and py_rss else "")
            if timed:
                start, py_start = (self.get(f"BM_StartMemory/{n}", "peak_rss_mb") for n in (0, 1))
                above = None
                if None not in (ours_rss, py_rss, start, py_start):
                    above = self.ratio(ours_rss - start, py_rss - py_start)
                self.add(section, f"{label}: peak memory above the program's start vs Python",
                         above, None,
                         note=f"starts at {start:.1f} vs {py_start:.1f} MB" if above else "")
                floor = self.get("BM_StartMemory/2", "peak_rss_mb")
                self.add(section, "a program that only starts libcurl: peak memory vs Python",
                         self.ratio(floor, py_rss), None,
                         note=f"{floor:.1f} MB" if floor else "")
            if timed:
                latency_s = latency / 1000
                self.add(section, f"{label}: first row (korvane-search -f jsonl) vs probe + one page",
                         self.ratio(self.get(ours, "first_row_s"), 2 * latency_s), ("<=", 1.05))
            else:
                self.add(section, f"{label}: the pool's pause, share of our wall time",
                         self.ratio(self.get(ours, "pause_s"), wall), None, fmt="{:.0%}")
        first = self.get("BM_FirstRow/100")
        self.add(section, "100 ms latency: first row (core search) vs probe + one page",
                 self.ratio(first, 0.2), ("<=", 1.05))

    def sizes(self):
        section = "Sizes, 1,000,000 texts"
        ours, sort_h = "BM_SortSizeTexts", "BM_SortSizeTextsSortH"
        self.add(section, "sort by value vs LC_ALL=C sort -h, CPU time",
                 self.ratio(self.get(sort_h, "cpu_s"), self.get(ours, "cpu_seconds")), (">=", 3))
        self.add(section, "sort by value vs LC_ALL=C sort -h, wall time (sort on two threads)",
                 self.ratio(self.get(sort_h), self.get(ours)), None)
        self.add(section, "neighbours out of order, ours", self.get(ours, "out_of_order"),
                 ("<=", 0), fmt="{:.0f}")
        self.add(section, "neighbours out of order, sort -h (\"700 MB\")",
                 self.get(sort_h, "out_of_order"), None, fmt="{:.0f}")

    def swarm(self):
        section = "Swarm check, 20 torrents seeded on loopback"
        together = self.get("BM_SwarmCheck20AtOnce")
        alone = self.get("BM_SwarmCheck20OneAfterAnother")
        # On loopback no check waits for the network: the ratio of the two
        # shows the checker's own turns, not what concurrency saves on the
        # internet.
        self.add(section, "all at once vs one check's time limit (30 s)",
                 self.get("BM_SwarmCheck20AtOnce", "vs_time_limit"), ("<=", 1.0), fmt="{:.4f}×",
                 note=f"{together * 1000:.0f} ms" if together is not None else "")
        self.add(section, "all at once vs one after another", self.ratio(together, alone), None,
                 note=f"{alone * 1000:.0f} ms one after another" if alone is not None else "")

    def serve(self):
        section = "Torznab server, library of 1,000,000 torrents, 4 keep-alive clients"
        key = "BM_TorznabRequests/4/100/0"
        self.add(section, "requests answered per second", self.get(key, "requests_per_second"),
                 (">=", 200), fmt="{:.0f}/s",
                 note=(f"median {self.get(key, 'median_ms'):.1f} ms"
                       if self.get(key, "median_ms") is not None else ""))
        self.add(section, "99th-percentile time of a request", self.get(key, "p99_ms"),
                 ("<=", 100), fmt="{:.1f} ms")

    def window(self):
        section = "Window (offscreen)"
        rows = self.get("BM_Window", "rows")
        count = f"{rows:.0f} rows" if rows is not None else "a list"
        # A block: the UI thread's own CPU time between two beats of a 1 ms
        # timer; the longest gap in wall time (other programs of a shared
        # machine holding the core included) is shown beside it.
        for phase, what, limit in (
                ("fill", "longest UI block, 1,000-page search filling a list", 16),
                ("size_sort", f"longest UI block, sort of {count} by size", 50),
                ("name_sort", f"longest UI block, sort of {count} by name", 50),
                ("filter", "longest UI block, typing a filter", 50)):
            gap = self.get("BM_Window", phase + "_gap_ms")
            worst = self.get("BM_Window", phase + "_block_ms_worst")
            note = f"wall gap {gap:.0f} ms" if gap is not None else ""
            if worst is not None:
                note += f", worst of the runs {worst:.1f} ms"
            self.add(section, what, self.get("BM_Window", phase + "_block_ms"), ("<=", limit),
                     fmt="{:.1f} ms", note=note)
        self.add(section, "memory per row of the filled list", self.get("BM_Window", "bytes_per_row"),
                 ("<=", 300), fmt="{:.0f} B")

    def print(self):
        width = max(len(line[1]) for line in self.lines)
        value_width = max(len(line[2]) for line in self.lines)
        goal_width = max(len(line[3]) for line in self.lines)
        section = None
        print()
        print("Ratios of this run (goal beside each)")
        for sec, what, value, goal, met, note in self.lines:
            if sec != section:
                section = sec
                print(f"\n{sec}")
            mark = {True: "met", False: "NOT MET", None: ""}[met]
            text = f"  {what:<{width}}  {value:>{value_width}}  {goal:<{goal_width}}  {mark:<7}"
            print((text + (f"  {note}" if note else "")).rstrip())
        short = [line[1] for line in self.lines if line[4] is False]
        print()
        if short:
            print(f"{len(short)} short of goal:")
            for what in short:
                print(f"  - {what}")
        else:
            print("Every goal met.")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench-json"
    table = Table(load(folder))
    table.build()
    table.print()


if __name__ == "__main__":
    main()
