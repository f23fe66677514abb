#!/usr/bin/env python3
"""`lumetra --batch` next to pandas doing the same formulas on the same table, run after run in
alternating order so that both share the machine's moods. Reports median wall time, median peak
memory (GNU time's maximum resident set size) and whether the two outputs agree byte for
byte. The program writes through --output, so its time includes making the file durable."""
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
            ours_out = os.path.join(scratch, "ours.csv")
            theirs_out = os.path.join(scratch, "pandas.csv")
            ours = [args.program, "--batch", table, "--output", ours_out]
            theirs = [args.python, os.path.join(HERE, "batch_pandas.py"), table, theirs_out]
            times = {"lumetra": [], "pandas": []}
            peaks = {"lumetra": [], "pandas": []}
            for run in range(args.runs):
                order = [("lumetra", ours), ("pandas", theirs)]
                if run % 2:
                    order.reverse()
                for name, argv in order:
                    t, m = measure(argv, env, scratch)
                    times[name].append(t)
                    peaks[name].append(m)
            same = filecmp.cmp(ours_out, theirs_out, shallow=False)
            r = {
                "rows": rows,
                "bytes": os.path.getsize(table),
                "lumetra_s": statistics.median(times["lumetra"]),
                "pandas_s": statistics.median(times["pandas"]),
                "lumetra_mib": statistics.median(peaks["lumetra"]),
                "pandas_mib": statistics.median(peaks["pandas"]),
                "lumetra_mib_max": max(peaks["lumetra"]),
                "pandas_mib_max": max(peaks["pandas"]),
                "outputs_identical": same,
            }
            r["ratio"] = r["lumetra_s"] / r["pandas_s"]
            r["lumetra_runs_mib"] = peaks["lumetra"]
            results.append(r)
            print(f"{rows:>8} rows ({r['bytes'] / 1e6:.0f} MB): lumetra {r['lumetra_s']:.3f} s, "
                  f"{r['lumetra_mib']:.1f} MiB; pandas {r['pandas_s']:.3f} s, "
                  f"{r['pandas_mib']:.1f} MiB; time ratio {r['ratio']:.3f} (goal <= 0.25); "
                  f"outputs {'identical' if same else 'DIFFER'}", flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)
    if not all(r["outputs_identical"] for r in results):
        sys.exit("the outputs differ")


if __name__ == "__main__":
    main()
