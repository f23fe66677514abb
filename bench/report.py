#!/usr/bin/env python3
"""Prints the benchmark table (Markdown) from the results scripts/bench.sh collected.

usage: report.py <results dir>   (process.json, widgets.json, presets.json, core.json,
                                  results.json, batch.json and, when valgrind ran,
                                  instructions.json and preset-instructions.json, and
                                  raise.log, the second start's rounds)
"""

import json
import os
import re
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


def bytes_per_second(benchmark_json, name):
    """Median bytes per second of a benchmark that counts the bytes it makes."""
    for b in benchmark_json["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median" and \
                b["run_name"] == name:
            return b.get("bytes_per_second")
    rates = [b["bytes_per_second"] for b in benchmark_json["benchmarks"]
             if b.get("run_name") == name and "bytes_per_second" in b and
             b.get("run_type") != "aggregate"]
    return statistics.median(rates) if rates else None


def main():
    out = sys.argv[1]
    process = load(os.path.join(out, "process.json"))
    widgets = medians(load(os.path.join(out, "widgets.json")))
    presets = medians(load(os.path.join(out, "presets.json")))
    core = medians(load(os.path.join(out, "core.json")))
    results_json = load(os.path.join(out, "results.json"))
    results = medians(results_json) if results_json else {}
    counts = load(os.path.join(out, "instructions.json"))
    preset_counts = load(os.path.join(out, "preset-instructions.json")) or {}

    rows = []
    s = process["startup_ms"]
    r = process["rss_kib"]
    for size in process["sizes"]:
        n = size["presets"]
        store = "empty store" if n == 0 else f"{n:,} presets"
        rows.append((f"start-up, {store}", f"{size['startup_ms']:.1f} ms / {s['bare']:.1f} ms",
                     size["startup_ratio"], size["startup_goal"]))
    for cold in process.get("cold", []):
        rows.append((f"start-up, {cold['presets']:,} presets after SIGTERM, store file cold",
                     f"{cold['startup_ms']:.1f} ms / {s['bare']:.1f} ms",
                     cold["startup_ratio"], cold["startup_goal"]))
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
    drag = process.get("drag_cpu_ms", {})
    if "program" in drag and "bare" in drag:
        rows.append(("slider drag from outside, CPU per pointer event over a whole drag "
                     "(age slider / QSlider + QLabel)",
                     f"{drag['program']:.3f} ms / {drag['bare']:.3f} ms",
                     drag["program"] / drag["bare"], 1.5))
    popup = process.get("popup_ms", {})
    if "10" in popup and "10000" in popup:
        rows.append(("preset list dropped down from outside, Alt+Down to the popup mapped, "
                     "10,000 / 10 presets", f"{popup['10000']:.2f} ms / {popup['10']:.2f} ms",
                     popup["10000"] / popup["10"], 2.0))
    pair("flat button paint, look 3, 110 × 31, hovered (Command / QPushButton)",
         "BM_CommandPaintHovered", "BM_QPushButtonPaintHovered", 1.0)

    ages = max(core["BM_ComputeAgesMale"], core["BM_ComputeAgesFemale"])
    rows.append(("ComputeAges (slower of the two sexes)", f"{ages:.1f} ns", ages, 50.0))

    def ms(name):
        return presets[name] / 1e6

    if "BM_FirstPresetListOpen/10" in presets:
        few, many = ms("BM_FirstPresetListOpen/10"), ms("BM_FirstPresetListOpen/10000")
        figure = f"{many:.2f} ms / {few:.2f} ms"
        i_few = preset_counts.get("BM_FirstPresetListOpen/10")
        i_many = preset_counts.get("BM_FirstPresetListOpen/10000")
        if i_few and i_many:
            figure += f" ({i_many / 1000:.0f}k / {i_few / 1000:.0f}k instr.)"
        rows.append(("preset list dropped down the first time, key press to popup painted, "
                     "10,000 / 10 presets", figure, many / few, 2.0))
    for op in ("SavePreset", "LoadPreset", "DeletePreset"):
        t = {n: ms(f"BM_{op}/{n}") for n in (10, 100, 1000, 10000)}
        figures = ", ".join(f"{n:,}: {v:.2f} ms" for n, v in t.items())
        few, many = preset_counts.get(f"BM_{op}/10"), preset_counts.get(f"BM_{op}/10000")
        if few and many:
            figures += (f" ({many / 1000:.0f}k / {few / 1000:.0f}k instr., "
                        f"{many / few:.2f} ×)")
        rows.append((f"{op}: 10,000 / 10 presets", figures, t[10000] / t[10], 2.0))
    save_short, save_long = ms("BM_SaveNamed/10"), ms("BM_SaveNamed/10000")
    rows.append(("name of 10,000 / 10 characters: saving it",
                 f"{save_long:.2f} ms / {save_short:.2f} ms", save_long / save_short, 2.0))
    # Showing a name lays all of it out; a stock line edit takes that long for the same text.
    load_short, load_long = ms("BM_LoadNamed/10"), ms("BM_LoadNamed/10000")
    shown = ms("BM_ShowName/10000") - ms("BM_ShowName/10")
    rows.append(("name of 10,000 / 10 characters: loading it, beyond showing the name",
                 f"{load_long:.2f} ms / {load_short:.2f} ms, of which a QLineEdit takes "
                 f"{shown:.2f} ms to show it", (load_long - shown) / load_short, 2.0))
    beside_short, beside_long = ms("BM_SaveBesideNamed/10"), ms("BM_SaveBesideNamed/10000")
    rows.append(("name of 10,000 / 10 characters: a later save of another preset",
                 f"{beside_long:.2f} ms / {beside_short:.2f} ms", beside_long / beside_short,
                 1.25))

    def series(name, sizes=(10, 100, 1000, 10000)):
        return ", ".join(f"{n:,}: {ms(f'{name}/{n}'):.2f} ms" for n in sizes)

    if "extra_libraries" in process:
        extra = process["extra_libraries"]
        unexpected = [lib for lib in extra if lib not in process["extra_libraries_allowed"]]
        names = ", ".join(lib.split(".so")[0] for lib in extra) or "none"
        if process.get("own_modules"):
            names += "; and the program's own " + ", ".join(process["own_modules"])
        rows.append(("shared libraries mapped when the window maps, beyond the bare window's "
                     "(goal: libsqlite3 only)", names, len(unexpected), 0))
    for n, calls in process.get("syncs_at_start", {}).items():
        store = "empty store" if n == "0" else f"{int(n):,} presets"
        rows.append((f"fsync/fdatasync calls at a start that changes nothing, {store}",
                     "; ".join(c.split("=")[0].strip() for c in calls) or "none",
                     len(calls), 0))
    if results:
        few, many = (results.get("BM_HistoryOpenStored/10"),
                     results.get("BM_HistoryOpenStored/10000"))
        if few and many:
            rows.append(("history window open, 10,000 / 10 entries (stored)",
                         f"{many / 1e6:.1f} ms / {few / 1e6:.1f} ms", many / few, 2.0))
        for name, label in (("BM_HistoryCsvExport/10000/real_time",
                             "history CSV export, 10,000 entries, to the file in place"),
                            ("BM_HistoryCsvText/10000",
                             "history CSV export, 10,000 entries, the table made")):
            rate = bytes_per_second(results_json, name)
            if rate:
                # A figure to reach, not to stay under.
                rows.append((label, f"{rate / 1e6:.0f} MB/s of CSV", rate / 1e6, 150.0, "≥"))

    raise_log = os.path.join(out, "raise.log")
    if os.path.exists(raise_log):
        with open(raise_log) as f:
            said = re.search(r"second start to window on top: median ([0-9.]+) ms, (.*) ms", f.read())
        if said:
            rows.append(("second start until the running window is on top (median of 9)",
                         f"{said.group(1)} ms (rounds {said.group(2)} ms)",
                         float(said.group(1)), 150.0))

    for name, figures in process.get("idle", {}).items():
        label = "program" if name == "program" else "bare window"
        rows.append((f"idle {process['idle_seconds']:.0f} s, {label}: CPU time",
                     f"{figures['idle_cpu_ms']:.3f} ms, {figures['idle_wakeups']} context "
                     f"switches", figures["idle_cpu_ms"], 1.0))

    for b in load(os.path.join(out, "batch.json")) or []:
        size = f"{b['rows']:,} rows"
        rows.append((f"batch, {size}: lumetra --batch --output / mawk splitting every line",
                     f"{b['lumetra_s']:.3f} s / {b['mawk_s']:.3f} s", b["mawk_ratio"], 2.0))
        rows.append((f"batch, {size}: lumetra --batch --output / pandas",
                     f"{b['lumetra_s']:.3f} s / {b['pandas_s']:.3f} s", b["ratio"], 0.25))
        rows.append((f"batch, {size}: peak memory of lumetra, MiB (the largest of its runs)",
                     f"{b['lumetra_mib_max']:.1f} MiB; pandas {b['pandas_mib']:.1f} MiB",
                     b["lumetra_mib_max"], 32.0))

    print("| What | Measured (ours / yardstick) | Ratio or value | Goal | |")
    print("|---|---|---|---|---|")
    for label, figure, value, limit, *at_least in rows:
        if at_least:
            met = "met" if value >= limit else "**missed**"
            print(f"| {label} | {figure} | {value:.0f} | ≥ {limit:g} | {met} |")
        else:
            print(f"| {label} | {figure} | {value:.2f} | ≤ {limit:g} | {verdict(value, limit)} |")
    print("\nWhere start-up goes with presets (in process, medians):\n")
    print(f"- the store opened, up to its first answer: {series('BM_OpenStore')}; after a "
          f"kill in the middle of a commit (rollback and full check): "
          f"{series('BM_OpenStoreUnclean')};")
    print(f"- the preset box filled from it: {series('BM_FillPresetBox')}, of which the box "
          f"itself taking the names: {series('BM_BoxTakesNames')};")
    print("- the window built and painted over a store held in memory: "
          f"{series('BM_OpenWindow', (0, 10, 100, 1000, 10000))};")
    print(f"- the list dropped down and closed: {series('BM_OpenPresetList')}.")
    filled = process.get("filled_ms", {})
    if filled:
        print("- until the preset list is filled (the main thread done and waiting), after "
              "MapNotify, from outside: "
              + ", ".join(f"{int(k.split('_')[1]):,} presets {v:.1f} ms"
                          for k, v in filled.items() if k.startswith("program_")
                          and not k.endswith("_cold"))
              + f"; the bare window {filled.get('bare', 0):.1f} ms.")

if __name__ == "__main__":
    main()
