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
    rows.append(("start-up, empty store", f"{s['program']:.1f} ms / {s['bare']:.1f} ms",
                 process["startup_ratio"], 1.25))
    rows.append((f"start-up, {process['presets']} presets",
                 f"{s['program_presets']:.1f} ms / {s['bare']:.1f} ms",
                 process["startup_presets_ratio"], 1.4))
    r = process["rss_kib"]
    rows.append(("resident memory, window shown",
                 f"{r['program'] / 1024:.1f} MiB / {r['bare'] / 1024:.1f} MiB",
                 process["rss_ratio"], 1.25))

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

    read = {n: presets[f"BM_ReadStoreFile/{n}"] for n in (10, 100, 1000, 10000)}
    for op in ("SavePreset", "DeletePreset", "FillPresetBox"):
        t = {n: presets[f"BM_{op}/{n}"] for n in (10, 100, 1000, 10000)}
        figures = ", ".join(f"{n}: {t[n] / 1e6:.1f} ms" for n in t)
        rows.append((f"{op}: 10,000 / 1,000 presets", figures, t[10000] / t[1000], 12.0))
        if op != "FillPresetBox":
            rows.append((f"{op} with 1,000 presets / one read of the store "
                         f"({read[1000] / 1e6:.1f} ms)", f"{t[1000] / 1e6:.1f} ms",
                         t[1000] / read[1000], 3.0))

    for name, figures in process.get("idle", {}).items():
        label = "program" if name == "program" else "bare window"
        rows.append((f"idle {process['idle_seconds']:.0f} s, {label}: CPU time",
                     f"{figures['idle_cpu_ms']:.3f} ms, {figures['idle_wakeups']} context "
                     f"switches", figures["idle_cpu_ms"], 1.0))

    print("| What | Measured (ours / yardstick) | Ratio or value | Goal | |")
    print("|---|---|---|---|---|")
    for label, figure, value, limit in rows:
        print(f"| {label} | {figure} | {value:.2f} | ≤ {limit:g} | {verdict(value, limit)} |")
    read_row = ", ".join(f"{n}: {read[n] / 1e6:.2f} ms" for n in read)
    print(f"\nOne read of the store file: {read_row}.")


if __name__ == "__main__":
    main()
