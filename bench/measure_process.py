#!/usr/bin/env python3
"""Whole-process figures of the program next to the bare window, in one X server.

start-up: from just before the process is started until the X server maps its first
top-level window (MapNotify on the root window, no polling); resident memory (VmRSS) once
the window is shown; CPU time and wake-ups over an idle spell with the window open.
Runs of the two sides are interleaved and the medians reported.

The program is started with stores of each --presets size (made once by make_store, copied
into a fresh profile before every run); every size is one side of the alternation. One more
side (--cold N) starts with a store of N presets as the program leaves it when it is ended by
SIGTERM (as at a logout), the store's file dropped from the page cache.

Besides: the shared libraries mapped when the window maps, beyond those of the bare window;
and, under strace, the fsync/fdatasync calls of a start that changes nothing. Both sides get
the same D-Bus session bus, started for the run (dbus-daemon), as on a desktop.

And, driven through the X server's test extension as a user would:
- until the preset list is filled: from MapNotify until the main thread has done the work of
  the start (the store opened, the list read into the box) and waits, polled from /proc (its
  state R or D, then 80 ms asleep); the bare window's first paint beside it;
- the preset list dropped down (Alt+Down in the preset box) until the popup is mapped, with
  stores of --popup sizes;
- a drag of the age slider, the left button held over --drag-steps pointer moves of 30 px
  forth and back, against the bare window's first QSlider writing its QLabel caption: the CPU
  time of every thread of the process over the whole drag, per pointer event.

usage: measure_process.py --program P --bare B --make-store M [--modules D]
                          [--presets 0,100,1000,10000] [--cold 1000] [--runs N] [--idle S]
                          [--popup 10,10000] [--drag-steps N] [--json F]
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

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

SETTLE_SECONDS = 0.5  # after mapping, before memory is read: the first paint has happened
SETTLE_BEFORE_SECONDS = 0.2  # after the profile is made, before the start is timed
QUIET_SECONDS = 0.08  # the main thread asleep this long: it has nothing more to do

# Where the user points, in pixels of the main window's client area (its control table's
# twips / 15): the middle of the age slider (Slider2 in Frame2) and the preset box's typing
# field (Combo2 in Picture1); in the bare window, the handle of its first slider at its minimum.
PROGRAM_SLIDER = (287 + 120, 70 + 6)
PROGRAM_PRESET_FIELD = (90 + 60, 553 + 10)
BARE_SLIDER = (280 + 3, 60 + 6)
DRAG_PIXELS = 30
DRAG_PAUSE_SECONDS = 0.003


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


def start_session_bus():
    """A D-Bus session bus of the run's own, as a desktop session has one: the program owns its
    name there as it does on a desktop, and both sides find the bus without starting one."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise RuntimeError("the session bus did not start")
    return bus, address


class Session:
    """One X server and a connection that sees every top-level window being mapped, and a
    session bus."""

    def __init__(self):
        self.server, self.name = start_x_server()
        self.bus, self.bus_address = start_session_bus()
        self.display = xdisplay.Display(self.name)
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def environment(self, env):
        env["DISPLAY"] = self.name
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def close(self):
        self.display.close()
        self.server.terminate()
        self.server.wait()
        self.bus.terminate()
        self.bus.wait()

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait_for_map(self, process, timeout, override=False):
        """When a top-level window is mapped (with override: a popup); the window is kept as
        self.mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("the program ended before showing a window")
            # next_event blocks; the program maps a window within the timeout or fails above.
            event = self.display.next_event()
            if event.type == X.MapNotify and bool(event.override) == override:
                self.mapped = event.window
                return time.monotonic()
        raise RuntimeError("no window was mapped in time")

    def origin(self, window):
        """The window's top left corner on the screen."""
        at = self.display.screen().root.translate_coords(window, 0, 0)
        return at.x, at.y

    def point(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self.display.sync()

    def button(self, press):
        xtest.fake_input(self.display, X.ButtonPress if press else X.ButtonRelease, 1)
        self.display.sync()

    def key(self, name, press):
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.display, X.KeyPress if press else X.KeyRelease, code)
        self.display.sync()


MAKE_STORE = None


def settle():
    """Every side starts on a quiet machine: the profile just copied (and make_store run on it)
    is written out first, so that its writeback does not fall into the next start, and the
    processes that prepared it are gone."""
    os.sync()
    time.sleep(SETTLE_BEFORE_SECONDS)


def scratch_profile(store_dir, make_store=None):
    """A private HOME, settings and runtime directory; the store copied in when given, then
    opened and closed once by make_store, as the user's last session leaves it."""
    home = tempfile.mkdtemp(prefix="lumetra-bench-")
    config = os.path.join(home, "config")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.chmod(runtime, 0o700)
    if store_dir:
        shutil.copytree(store_dir, config)
        if make_store:
            subprocess.run([make_store, config, "--reopen"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def main_thread_busy_until(pid, limit=5.0):
    """When the process's main thread last ran before sleeping QUIET_SECONDS on end."""
    path = f"/proc/{pid}/task/{pid}/stat"
    started = time.monotonic()
    last = started
    while True:
        now = time.monotonic()
        with open(path) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state in ("R", "D"):
            last = now
        elif now - last > QUIET_SECONDS or now - started > limit:
            return last


def drop_down_presets(session, process, origin):
    """Milliseconds from Alt+Down in the preset box until its popup is mapped."""
    session.point(origin[0] + PROGRAM_PRESET_FIELD[0], origin[1] + PROGRAM_PRESET_FIELD[1])
    session.button(True)
    session.button(False)
    main_thread_busy_until(process.pid)
    session.drain()
    pressed = time.monotonic()
    session.key("Alt_L", True)
    session.key("Down", True)
    mapped = session.wait_for_map(process, timeout=10, override=True)
    session.key("Down", False)
    session.key("Alt_L", False)
    main_thread_busy_until(process.pid)
    session.key("Escape", True)
    session.key("Escape", False)
    return (mapped - pressed) * 1000.0


def drag_cpu_ms(session, process, origin, at, steps):
    """CPU time of the whole process per pointer event over a drag of `steps` moves."""
    x, y = origin[0] + at[0], origin[1] + at[1]
    session.point(x, y)
    # A click first: the program's thumb comes under the pointer; the bare slider's handle is
    # there already.
    session.button(True)
    session.button(False)
    main_thread_busy_until(process.pid)
    cpu0, _ = thread_counters(process.pid)
    session.button(True)
    for i in range(steps):
        session.point(x + (DRAG_PIXELS if i % 2 == 0 else 0), y)
        time.sleep(DRAG_PAUSE_SECONDS)
    session.button(False)
    main_thread_busy_until(process.pid)
    cpu1, _ = thread_counters(process.pid)
    return (cpu1 - cpu0) / 1e6 / steps


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


MODULES = None  # the program's own folder of modules (--modules)


def mapped_libraries(pid):
    """The shared libraries mapped into the process, by file name; the program's own modules
    (its code, which the bare window has in its executable) are named "own:<file>"."""
    names = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in os.path.basename(parts[5]):
                path = parts[5]
                own = MODULES and os.path.dirname(os.path.realpath(path)) == MODULES
                names.add(("own:" if own else "") + os.path.basename(path))
    return names


def store_files(config):
    folder = os.path.join(config, "Quelvo_Programming")
    if not os.path.isdir(folder):
        return []
    return [os.path.join(folder, name) for name in os.listdir(folder)
            if name.startswith("Quelvo_Programming.sqlite")]


def end_by_sigterm(session, binary, env):
    """Runs the program on the profile until its window is up and ends it with SIGTERM, as a
    logout does; then drops the store's files from the page cache."""
    session.drain()
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    session.wait_for_map(process, timeout=30)
    time.sleep(0.2)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=10)
    for path in store_files(env["XDG_CONFIG_HOME"]):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
    session.drain()


def one_run(session, binary, store_dir, idle_seconds=0.0, cold=False, libraries=False,
            popup=False, drag=None):
    home, env = scratch_profile(store_dir, MAKE_STORE)
    session.environment(env)
    if cold:
        end_by_sigterm(session, binary, env)
    settle()
    session.drain()
    try:
        started = time.monotonic()
        process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        mapped = session.wait_for_map(process, timeout=30)
        window = session.mapped
        libs = mapped_libraries(process.pid) if libraries else None
        busy = main_thread_busy_until(process.pid)
        time.sleep(max(0.0, SETTLE_SECONDS - (time.monotonic() - mapped)))
        result = {"startup_ms": (mapped - started) * 1000.0,
                  "filled_ms": (busy - mapped) * 1000.0,
                  "rss_kib": read_status(process.pid, "VmRSS"),
                  # The two parts of it: memory of the process's own, and pages of files
                  # (libraries, fonts) that the page cache shares with every other process.
                  "anon_kib": read_status(process.pid, "RssAnon"),
                  "file_kib": read_status(process.pid, "RssFile")}
        if libs is not None:
            result["libraries"] = sorted(libs)
        if popup:
            result["popup_ms"] = drop_down_presets(session, process, session.origin(window))
        if drag:
            at, steps = drag
            result["drag_cpu_ms"] = drag_cpu_ms(session, process, session.origin(window), at,
                                                steps)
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


def syncs_at_start(session, binary, store_dir):
    """fsync, fdatasync and the like made by a start that changes nothing (the store as a
    clean end left it), up to half a second after the window is mapped, counted by strace."""
    home, env = scratch_profile(store_dir, MAKE_STORE)
    session.environment(env)
    log = os.path.join(home, "strace.log")
    session.drain()
    try:
        tracer = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", log,
             "-e", "trace=fsync,fdatasync,sync_file_range,syncfs,sync,msync", binary],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.wait_for_map(tracer, timeout=60)
        time.sleep(SETTLE_SECONDS)
        with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as f:
            for child in f.read().split():
                os.kill(int(child), signal.SIGTERM)
        tracer.wait(timeout=10)
        with open(log) as f:
            calls = [line.split(None, 1)[1].strip() for line in f
                     if line.split(None, 1)[1:] and not line.split(None, 1)[1].startswith(
                         ("---", "+++"))]
        return calls
    finally:
        shutil.rmtree(home, ignore_errors=True)


# Goals of the program next to the bare window, by store size (presets).
STARTUP_GOAL = {0: 1.10, 100: 1.10, 1000: 1.10, 10000: 1.15}
COLD_STARTUP_GOAL = 1.15
MEMORY_GOAL = {0: 1.12, 100: 1.12, 1000: 1.12, 10000: 1.12}
# The only library the window may map beyond the bare window's: the store's engine.
ALLOWED_LIBRARIES = ("libsqlite3.so",)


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
    parser.add_argument("--cold", type=int, default=1000,
                        help="store size of the start after SIGTERM with the file cold; 0: none")
    parser.add_argument("--modules",
                        help="the program's folder of modules: its libraries are the program's "
                             "own code, not counted against the goal")
    parser.add_argument("--popup", default="10,10000",
                        help="store sizes whose preset list is dropped down; empty: none")
    parser.add_argument("--drag-steps", type=int, default=300,
                        help="pointer moves of the slider drag; 0: no drag")
    parser.add_argument("--json")
    args = parser.parse_args()
    sizes = [int(n) for n in args.presets.split(",")]
    cold_sizes = [args.cold] if args.cold > 0 else []
    popup_sizes = [int(n) for n in args.popup.split(",")] if args.popup else []

    global MAKE_STORE, MODULES
    MAKE_STORE = args.make_store
    MODULES = os.path.realpath(args.modules) if args.modules else None
    work = tempfile.mkdtemp(prefix="lumetra-stores-")
    sides = {"bare": (args.bare, None, False)}
    stores = {}
    for n in sorted(set(sizes + cold_sizes + popup_sizes)):
        store = None
        if n > 0:
            store = os.path.join(work, str(n))
            os.makedirs(store)
            subprocess.run([args.make_store, store, str(n)], check=True,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        stores[n] = store
    for n in sizes:
        sides[f"program_{n}"] = (args.program, stores[n], False)
    for n in cold_sizes:
        sides[f"program_{n}_cold"] = (args.program, stores[n], True)
    samples = {name: [] for name in sides}
    libraries = {}
    session = Session()
    try:
        # Warm the file cache, not counted; the libraries mapped are read on the way.
        for name, (binary, store, cold) in sides.items():
            libraries[name] = one_run(session, binary, store, cold=cold,
                                      libraries=True)["libraries"]
        order = list(sides)
        for i in range(args.runs):
            # Rotate the order so that no side always runs first after a pause.
            for name in order[i % len(order):] + order[:i % len(order)]:
                binary, store, cold = sides[name]
                samples[name].append(one_run(session, binary, store, cold=cold))
        # The preset list and the drag, in runs of their own, the sides alternating.
        popups = {n: [] for n in popup_sizes}
        drags = {"bare": [], "program": []}
        for i in range(max(5, args.runs // 4)):
            for n in popup_sizes:
                popups[n].append(one_run(session, args.program, stores[n], popup=True)["popup_ms"])
            if args.drag_steps > 0:
                for name, binary, at in (("bare", args.bare, BARE_SLIDER),
                                         ("program", args.program, PROGRAM_SLIDER)):
                    drags[name].append(one_run(session, binary, None,
                                               drag=(at, args.drag_steps))["drag_cpu_ms"])
        syncs = {}
        if shutil.which("strace"):
            for n in sorted(set([0] + sizes[-1:] + cold_sizes)):
                syncs[n] = syncs_at_start(session, args.program, stores[n])
        idle = {}
        if args.idle > 0:
            for name in ("bare", f"program_{sizes[0]}"):
                binary, store, _ = sides[name]
                idle["bare" if name == "bare" else "program"] = one_run(
                    session, binary, store, idle_seconds=args.idle)
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)

    def median(name, key):
        return statistics.median(s[key] for s in samples[name])

    beyond = sorted(set(libraries[f"program_{sizes[0]}"]) - set(libraries["bare"]))
    own = [lib[len("own:"):] for lib in beyond if lib.startswith("own:")]
    extra = [lib for lib in beyond if not lib.startswith("own:")]
    report = {
        "runs": args.runs,
        "startup_ms": {n: median(n, "startup_ms") for n in sides},
        "filled_ms": {n: median(n, "filled_ms") for n in sides},
        "popup_ms": {str(n): statistics.median(v) for n, v in popups.items()},
        "drag_cpu_ms": {n: statistics.median(v) for n, v in drags.items() if v},
        "rss_kib": {n: median(n, "rss_kib") for n in sides},
        "anon_kib": {n: median(n, "anon_kib") for n in sides},
        "file_kib": {n: median(n, "file_kib") for n in sides},
        "idle_seconds": args.idle,
        "idle": idle,
        "sizes": [],
        "cold": [],
        "libraries": libraries,
        "extra_libraries": extra,
        "own_modules": own,
        "extra_libraries_allowed": [lib for lib in extra if lib.startswith(ALLOWED_LIBRARIES)],
        "syncs_at_start": {str(n): calls for n, calls in syncs.items()},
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
        a, f = report["anon_kib"], report["file_kib"]
        print(f"{'':14s} of which the process's own {a[side] / 1024:5.1f} MiB / "
              f"{a['bare'] / 1024:5.1f} MiB = {a[side] / a['bare']:.2f}, pages of files "
              f"{f[side] / 1024:5.1f} MiB / {f['bare'] / 1024:5.1f} MiB = "
              f"{f[side] / f['bare']:.2f}")
    for n in cold_sizes:
        side = f"program_{n}_cold"
        row = {"presets": n, "startup_ms": s[side], "startup_ratio": s[side] / s["bare"],
               "startup_goal": COLD_STARTUP_GOAL, "rss_kib": r[side],
               "rss_ratio": r[side] / r["bare"]}
        report["cold"].append(row)
        print(f"{n:6d} presets after SIGTERM, store file cold: start-up {s[side]:8.1f} ms / "
              f"bare {s['bare']:6.1f} ms = {row['startup_ratio']:.2f} "
              f"(goal <= {COLD_STARTUP_GOAL})")
    f = report["filled_ms"]
    print("until the preset list is filled (main thread done and waiting), after MapNotify: "
          + ", ".join(f"{n} presets {f[f'program_{n}']:.1f} ms" for n in sizes)
          + f"; the bare window done {f['bare']:.1f} ms after its MapNotify")
    p = report["popup_ms"]
    if len(p) >= 2:
        first, last = str(popup_sizes[0]), str(popup_sizes[-1])
        print(f"preset list dropped down, Alt+Down to its popup mapped: {first} presets "
              f"{p[first]:.2f} ms, {last} presets {p[last]:.2f} ms = "
              f"{p[last] / p[first]:.2f} x (goal <= 2)")
    d = report["drag_cpu_ms"]
    if "bare" in d and "program" in d:
        print(f"slider drag, CPU per pointer event over {args.drag_steps} moves: program "
              f"{d['program']:.3f} ms / QSlider + QLabel {d['bare']:.3f} ms = "
              f"{d['program'] / d['bare']:.2f} x (goal <= 1.5)")
    unexpected = [lib for lib in extra if not lib.startswith(ALLOWED_LIBRARIES)]
    print(f"libraries mapped when the window maps: bare {len(libraries['bare'])}, program "
          f"{len(libraries[f'program_{sizes[0]}'])}; beyond the bare window's: "
          f"{', '.join(extra) or 'none'}, and the program's own {', '.join(own) or 'none'} "
          f"(goal: libsqlite3 only: "
          f"{'met' if not unexpected else 'missed'})")
    for n, calls in syncs.items():
        print(f"fsync/fdatasync at a start that changes nothing, {n} presets: {len(calls)}"
              + (f" ({'; '.join(calls)})" if calls else "") + " (goal 0)")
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
