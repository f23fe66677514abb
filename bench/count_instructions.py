#!/usr/bin/env python3
"""Instructions per timed step of bench_widgets (drag steps, button paints) or bench_presets
(saving, loading and deleting a preset), counted by callgrind.

Counts are repeatable where times on a shared machine are not, so they settle the ratios
when the timed medians are close; they leave out what the disk takes to sync.
usage: count_instructions.py <bench_widgets or bench_presets> [--json F]
"""

import json
import os
import re
import subprocess
import sys
import tempfile


CASES = {
    "bench_widgets": [
        ("BM_SliderDragStep", "DragStep"),
        ("BM_QSliderDragStep", "DragStep"),
        ("BM_CommandPaintHovered", "PaintButton"),
        ("BM_QPushButtonPaintHovered", "PaintButton"),
    ],
    "bench_presets": [
        (f"BM_{op}Preset/{n}", f"{op}Step")
        for op in ("Save", "Load", "Delete") for n in (10, 10000)
    ] + [(f"BM_FirstPresetListOpen/{n}", "DropDown") for n in (10, 10000)],
}


# Seconds of each benchmark's own clock under callgrind; a preset step takes milliseconds.
MIN_TIME = {"bench_widgets": 1, "bench_presets": 0.1}


def per_call(bench, name, function):
    qualified = f"(anonymous namespace)::{function}("
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out:
        subprocess.run(["valgrind", "--tool=callgrind", f"--toggle-collect={qualified}*",
                        f"--callgrind-out-file={out.name}", bench,
                        f"--benchmark_filter=^{name}$",
                        f"--benchmark_min_time={MIN_TIME[os.path.basename(bench)]}"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tree = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=caller", out.name],
                              check=True, capture_output=True, text=True).stdout
    # A block names the callers ("<", with call counts) and then the function itself ("*").
    calls = 0
    caller = name.split("/")[0]
    for block in tree.split("\n\n"):
        lines = block.strip().splitlines()
        own = [l for l in lines if "*  " in l and qualified in l]
        if not own:
            continue
        total = int(own[0].split()[0].replace(",", ""))
        for line in lines:
            m = re.search(r"<.*\(([\d,]+)x\)", line)
            if m and caller + "(" in line:
                calls += int(m.group(1).replace(",", ""))
        return total / calls if calls else None
    return None


def main():
    bench = sys.argv[1]
    results = {name: per_call(bench, name, fn) for name, fn in CASES[os.path.basename(bench)]}
    for name, value in results.items():
        print(f"{name:28s} {value:10.0f} instructions a call")
    if "--json" in sys.argv:
        with open(sys.argv[sys.argv.index("--json") + 1], "w") as f:
            json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()
