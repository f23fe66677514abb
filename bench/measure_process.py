#!/usr/bin/env python3
"""Whole-process figures of the program next to the bare window, in one X server.

start-up: from just before the process is started until the X server maps its first
top-level window (MapNotify on the root window, no polling); resident memory (VmRSS) once
the window is shown; CPU time and wake-ups over an idle spell with the window open.
Runs of the two sides are interleaved and the medians reported.

The program is started with stores of each --presets size (made once by make_store, copied
into a fresh profile before every run); every size is one side of the alternation.

usage: measure_process.py --program P --bare B --make-store M [--presets 0,100,1000,10000]
                          [--runs N] [--idle S] [--json F]
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

SETTLE_SECONDS = 0.5  # after mapping, before memory is read: the first paint has happened


def start_x_server():
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise RuntimeError("the X server did not start")
            number += chunk
    return server, ":" + number.decode().strip()


class Session:
    """One X server and a connection that sees every top-level window being mapped."""

    def __init__(self):
        self.server, self.name = start_x_server()
        self.display = xdisplay.Display(self.name)
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def close(self):
        self.display.close()
        self.server.terminate()
        self.server.wait()

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait_for_map(self, process, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("the program ended before showing a window")
            # next_event blocks; the program maps a window within the timeout or fails above.
            event = self.display.next_event()
            if event.type == X.MapNotify and not event.override:
                return time.monotonic()
        raise RuntimeError("no window was mapped in time")


def scratch_profile(store_dir):
    """A private HOME, settings and runtime directory; the store copied in when given."""
    home = tempfile.mkdtemp(prefix="lumetra-bench-")
    config = os.path.join(home, "config")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.chmod(runtime, 0o700)
    if store_dir:
        shutil.copytree(store_dir, config)
    else:
        os.makedirs(config)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_CONFIG_HOME": config,
        "XDG_RUNTIME_DIR": runtime,
        "QT_QPA_PLATFORM": "xcb",
        "LANG": "C.UTF-8",
    }
    return home, env


def read_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"{field} not found")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def thread_counters(pid):
    """(nanoseconds on a CPU, context switches), summed over every thread."""
    on_cpu = 0
    switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(base + "/schedstat") as f:
                on_cpu += int(f.read().split()[0])
            with open(base + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return on_cpu, switches


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def one_run(session, binary, store_dir, idle_seconds=0.0):
    home, env = scratch_profile(store_dir)
    env["DISPLAY"] = session.name
    session.drain()
    try:
        started = time.monotonic()
        process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        mapped = session.wait_for_map(process, timeout=30)
        time.sleep(SETTLE_SECONDS)
        result = {"startup_ms": (mapped - started) * 1000.0,
                  "rss_kib": read_status(process.pid, "VmRSS")}
        if idle_seconds > 0:
            ticks0 = cpu_ticks(process.pid)
            cpu0, switches0 = thread_counters(process.pid)
            time.sleep(idle_seconds)
            ticks1 = cpu_ticks(process.pid)
            cpu1, switches1 = thread_counters(process.pid)
            tick = os.sysconf("SC_CLK_TCK")
            result.update({
                "idle_cpu_ms_stat": (ticks1 - ticks0) * 1000.0 / tick,
                "idle_cpu_ms": (cpu1 - cpu0) / 1e6,
                "idle_wakeups": switches1 - switches0,
            })
        stop(process)
        return result
    finally:
        shutil.rmtree(home, ignore_errors=True)


# Goals of the program next to the bare window, by store size (presets).
STARTUP_GOAL = {0: 1.25, 100: 1.25, 1000: 1.25, 10000: 1.3}
MEMORY_GOAL = {0: 1.25, 100: 1.25, 1000: 1.25, 10000: 1.3}


def goal(table, presets):
    return table.get(presets, table[max(k for k in table if k <= presets)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--make-store", required=True)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--presets", default="0,100,1000,10000",
                        help="comma-separated store sizes")
    parser.add_argument("--json")
    args = parser.parse_args()
    sizes = [int(n) for n in args.presets.split(",")]

    work = tempfile.mkdtemp(prefix="lumetra-stores-")
    sides = {"bare": (args.bare, None)}
    for n in sizes:
        store = None
        if n > 0:
            store = os.path.join(work, str(n))
            os.makedirs(store)
            subprocess.run([args.make_store, store, str(n)], check=True,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        sides[f"program_{n}"] = (args.program, store)
    samples = {name: [] for name in sides}
    session = Session()
    try:
        for name, (binary, store) in sides.items():  # warm the file cache, not counted
            one_run(session, binary, store)
        order = list(sides)
        for i in range(args.runs):
            # Rotate the order so that no side always runs first after a pause.
            for name in order[i % len(order):] + order[:i % len(order)]:
                binary, store = sides[name]
                samples[name].append(one_run(session, binary, store))
        idle = {}
        if args.idle > 0:
            for name in ("bare", f"program_{sizes[0]}"):
                binary, store = sides[name]
                idle["bare" if name == "bare" else "program"] = one_run(
                    session, binary, store, idle_seconds=args.idle)
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)

    def median(name, key):
        return statistics.median(s[key] for s in samples[name])

    report = {
        "runs": args.runs,
        "startup_ms": {n: median(n, "startup_ms") for n in sides},
        "rss_kib": {n: median(n, "rss_kib") for n in sides},
        "idle_seconds": args.idle,
        "idle": idle,
        "sizes": [],
    }
    s = report["startup_ms"]
    r = report["rss_kib"]
    for n in sizes:
        side = f"program_{n}"
        row = {"presets": n,
               "startup_ms": s[side], "startup_ratio": s[side] / s["bare"],
               "startup_goal": goal(STARTUP_GOAL, n),
               "rss_kib": r[side], "rss_ratio": r[side] / r["bare"],
               "rss_goal": goal(MEMORY_GOAL, n)}
        report["sizes"].append(row)
        print(f"{n:6d} presets: start-up {s[side]:8.1f} ms / bare {s['bare']:6.1f} ms = "
              f"{row['startup_ratio']:.2f} (goal <= {row['startup_goal']}), memory "
              f"{r[side] / 1024:6.1f} MiB / {r['bare'] / 1024:5.1f} MiB = "
              f"{row['rss_ratio']:.2f} (goal <= {row['rss_goal']})")
    for name, figures in idle.items():
        print(f"idle {args.idle:.0f} s, {name:8s}      CPU {figures['idle_cpu_ms']:.3f} ms "
              f"(stat {figures['idle_cpu_ms_stat']:.0f} ms), "
              f"{figures['idle_wakeups']} context switches  (goal <= 1 ms)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
