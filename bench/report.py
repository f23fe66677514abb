#!/usr/bin/env python3
"""Prints the benchmark table (Markdown) from the results scripts/bench.sh collected.

usage: report.py <results dir>   (process.json, widgets.json, presets.json, core.json and,
                                  when valgrind ran, instructions.json)
"""

import json
import os
import statistics
import sys


def load(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def medians(benchmark_json):
    """Median real time in nanoseconds of every benchmark over its repetitions."""
    times = {}
    reported = {}
    for b in benchmark_json["benchmarks"]:
        if b.get("error_occurred"):
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                reported[b["run_name"]] = b["real_time"] * scale
        else:
            times.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    result = {name: statistics.median(values) for name, values in times.items()}
    result.update(reported)
    return result


def verdict(value, limit):
    return "met" if value <= limit else "**missed**"


def main():
    out = sys.argv[1]
    process = load(os.path.join(out, "process.json"))
    widgets = medians(load(os.path.join(out, "widgets.json")))
    presets = medians(load(os.path.join(out, "presets.json")))
    core = medians(load(os.path.join(out, "core.json")))
    counts = load(os.path.join(out, "instructions.json"))

    rows = []
    s = process["startup_ms"]
    r = process["rss_kib"]
    for size in process["sizes"]:
        n = size["presets"]
        store = "empty store" if n == 0 else f"{n:,} presets"
        rows.append((f"start-up, {store}", f"{size['startup_ms']:.1f} ms / {s['bare']:.1f} ms",
                     size["startup_ratio"], size["startup_goal"]))
    for size in process["sizes"]:
        n = size["presets"]
        store = "empty store" if n == 0 else f"{n:,} presets"
        rows.append((f"resident memory, {store}",
                     f"{size['rss_kib'] / 1024:.1f} MiB / {r['bare'] / 1024:.1f} MiB",
                     size["rss_ratio"], size["rss_goal"]))

    def pair(label, ours, theirs, limit):
        a, b = widgets[ours], widgets[theirs]
        figure = f"{a / 1000:.1f} µs / {b / 1000:.1f} µs"
        if counts and counts.get(ours) and counts.get(theirs):
            figure += (f" ({counts[ours] / 1000:.0f}k / {counts[theirs] / 1000:.0f}k instr., "
                       f"{counts[ours] / counts[theirs]:.2f} ×)")
        rows.append((label, figure, a / b, limit))

    pair("slider drag step (Slider + caption / QSlider + QLabel)", "BM_SliderDragStep",
         "BM_QSliderDragStep", 1.0)
    pair("flat button paint, look 3, 110 × 31, hovered (Command / QPushButton)",
         "BM_CommandPaintHovered", "BM_QPushButtonPaintHovered", 1.0)

    ages = max(core["BM_ComputeAgesMale"], core["BM_ComputeAgesFemale"])
    rows.append(("ComputeAges (slower of the two sexes)", f"{ages:.1f} ns", ages, 50.0))

    def ms(name):
        return presets[name] / 1e6

    for op in ("SavePreset", "LoadPreset", "DeletePreset"):
        t = {n: ms(f"BM_{op}/{n}") for n in (10, 100, 1000, 10000)}
        figures = ", ".join(f"{n:,}: {v:.2f} ms" for n, v in t.items())
        rows.append((f"{op}: 10,000 / 10 presets", figures, t[10000] / t[10], 2.0))
    named = [("SaveNamed", "saving it"), ("LoadNamed", "loading it"),
             ("SaveBesideNamed", "saving another preset beside it")]
    for op, what in named:
        short, long_ = ms(f"BM_{op}/10"), ms(f"BM_{op}/10000")
        rows.append((f"name of 10,000 / 10 characters, {what}",
                     f"{long_:.2f} ms / {short:.2f} ms", long_ / short, 2.0))
    fill = {n: ms(f"BM_FillPresetBox/{n}") for n in (10, 100, 1000, 10000)}
    opened = {n: ms(f"BM_OpenWindow/{n}") for n in (0, 10, 100, 1000, 10000)}

    for name, figures in process.get("idle", {}).items():
        label = "program" if name == "program" else "bare window"
        rows.append((f"idle {process['idle_seconds']:.0f} s, {label}: CPU time",
                     f"{figures['idle_cpu_ms']:.3f} ms, {figures['idle_wakeups']} context "
                     f"switches", figures["idle_cpu_ms"], 1.0))

    print("| What | Measured (ours / yardstick) | Ratio or value | Goal | |")
    print("|---|---|---|---|---|")
    for label, figure, value, limit in rows:
        print(f"| {label} | {figure} | {value:.2f} | ≤ {limit:g} | {verdict(value, limit)} |")
    print("\nWhere start-up goes with presets (in process, medians):")
    print("store opened and the preset box filled: " +
          ", ".join(f"{n:,}: {v:.2f} ms" for n, v in fill.items()) + ";")
    print("the window built and painted over a store held in memory: " +
          ", ".join(f"{n:,}: {v:.2f} ms" for n, v in opened.items()) + ".")


if __name__ == "__main__":
    main()
