#!/usr/bin/env python3
"""`lumetra --batch` next to its two yardsticks on the same table, run after run in alternating
order so that all share the machine's moods:

- pandas doing the same formulas (bench/batch_pandas.py), whose output must be the program's
  byte for byte, so that it does the same work, not merely similar work;
- a mawk pass that splits every line into its fields (reading NF makes mawk split the record)
  and writes every line to a file: about the least any program can do that reads a CSV table
  field by field and writes a table back. Its output must be the input, byte for byte.

Reports median wall time and median peak memory (GNU time's maximum resident set size). The
program writes through --output, so its time includes making the file durable (fsync), which
the yardsticks do not do."""
import argparse
import filecmp
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(argv, env, scratch):
    # GNU time forks the child from its own small process: a child forked from this script
    # would carry the script's pages in its peak until it execs.
    report = os.path.join(scratch, "time.txt")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *argv], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    elapsed = time.perf_counter() - start
    with open(report) as f:
        peak_kib = int(f.read().split()[-1])
    return elapsed, peak_kib / 1024.0  # s, MiB


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--program", required=True, help="the lumetra binary")
    ap.add_argument("--python", default="/usr/bin/python3", help="Debian's python3 with pandas")
    ap.add_argument("--mawk", default="/usr/bin/mawk")
    ap.add_argument("--rows", type=int, nargs="+", default=[100000, 1000000])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--json", help="write the figures here")
    args = ap.parse_args()

    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    results = []
    with tempfile.TemporaryDirectory() as scratch:
        for rows in args.rows:
            table = os.path.join(scratch, f"people-{rows}.csv")
            subprocess.run([args.python, os.path.join(HERE, "batch_make_table.py"), str(rows),
                            table], check=True)
            outputs = {name: os.path.join(scratch, f"{name}.csv")
                       for name in ("lumetra", "pandas", "mawk")}
            sides = {
                "lumetra": [args.program, "--batch", table, "--output", outputs["lumetra"]],
                "pandas": [args.python, os.path.join(HERE, "batch_pandas.py"), table,
                           outputs["pandas"]],
                "mawk": [args.mawk, "-F,", "-v", f"out={outputs['mawk']}",
                         "{ fields += NF; print > out }", table],
            }
            times = {name: [] for name in sides}
            peaks = {name: [] for name in sides}
            for run in range(args.runs):
                order = list(sides.items())
                # Each side in each place of the order as often as the others.
                shift = run % len(order)
                order = order[shift:] + order[:shift]
                if run % 2:
                    order.reverse()
                for name, argv in order:
                    t, m = measure(argv, env, scratch)
                    times[name].append(t)
                    peaks[name].append(m)
            same = filecmp.cmp(outputs["lumetra"], outputs["pandas"], shallow=False)
            mawk_whole = filecmp.cmp(outputs["mawk"], table, shallow=False)
            r = {"rows": rows, "bytes": os.path.getsize(table),
                 "outputs_identical": same, "mawk_output_is_input": mawk_whole}
            for name in sides:
                r[f"{name}_s"] = statistics.median(times[name])
                r[f"{name}_mib"] = statistics.median(peaks[name])
                r[f"{name}_mib_max"] = max(peaks[name])
            r["ratio"] = r["lumetra_s"] / r["pandas_s"]
            r["mawk_ratio"] = r["lumetra_s"] / r["mawk_s"]
            r["lumetra_runs_mib"] = peaks["lumetra"]
            results.append(r)
            print(f"{rows:>8} rows ({r['bytes'] / 1e6:.0f} MB): lumetra {r['lumetra_s']:.3f} s, "
                  f"{r['lumetra_mib']:.1f} MiB (at most {r['lumetra_mib_max']:.1f}); "
                  f"pandas {r['pandas_s']:.3f} s, {r['pandas_mib']:.1f} MiB; "
                  f"mawk {r['mawk_s']:.3f} s, {r['mawk_mib']:.1f} MiB; "
                  f"time ratio to pandas {r['ratio']:.3f} (goal <= 0.25), "
                  f"to mawk {r['mawk_ratio']:.2f} (goal <= 2); "
                  f"outputs {'identical' if same else 'DIFFER'}", flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)
    if not all(r["outputs_identical"] for r in results):
        sys.exit("the outputs of lumetra and pandas differ")
    if not all(r["mawk_output_is_input"] for r in results):
        sys.exit("mawk did not copy the whole table")


if __name__ == "__main__":
    main()
