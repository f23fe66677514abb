"""A private X server, D-Bus session and accessibility bus for driving the real program.

Everything runs in a scratch directory: the program's settings, its runtime directory and the
screenshots never touch the user's own.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

APP_NAME = "lumetra"
MAIN_TITLE = "Расчет биологического возраста"
# The sanitized build's options (scripts/test.sh sets them) reach every program started here.
SANITIZER_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
# How a run that failed nothing but skipped a test ends, so that ctest shows it as skipped
# rather than passed (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIPPED_STATUS = 77


class E2EError(AssertionError):
    pass


def wait_for(predicate, timeout=10.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = predicate()
        except Exception as exc:  # the tree changes under us while windows come and go
            last = None
            err = exc
        else:
            err = None
        if last:
            return last
        time.sleep(interval)
    raise E2EError(f"timed out waiting for {what}" + (f" ({err})" if err else ""))


class Session:
    """One per test process: the accessibility library binds to the first buses it sees."""

    def __init__(self, binary, artifacts):
        self.binary = os.path.abspath(binary)
        self.artifacts = os.path.abspath(artifacts)
        self.procs = []
        self.apps = []
        self.tmp = None
        self.env = None
        self._pyatspi = None

    # -- lifecycle ---------------------------------------------------------------------------
    def __enter__(self):
        os.makedirs(self.artifacts, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="lumetra-e2e-")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
        }
        # Reports go to files that every test reads back (check_sanitizer_reports): a program's
        # terminal is not always looked at, and a report must fail the test either way.
        for name in SANITIZER_VARIABLES:
            given = os.environ.get(name, "")
            env[name] = (given + ":" if given else "") + "log_path=" + self.sanitizer_log_prefix()
        # A leak of a library that scripts/lsan-suppressions.txt lists is no report; without
        # this, the table of suppressions used would be written to the report file all the same.
        if os.environ.get("LSAN_OPTIONS"):
            env["LSAN_OPTIONS"] += ":print_suppressions=0"
        self.env = env
        self.new_profile()
        self._start_x()
        self._start_dbus()
        self._start_a11y_bus()
        return self

    def new_profile(self):
        """A fresh home, configuration and runtime directory for the next starts."""
        self.profiles = getattr(self, "profiles", 0) + 1
        home = os.path.join(self.tmp, f"home{self.profiles}")
        runtime = os.path.join(self.tmp, f"runtime{self.profiles}")
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(runtime, mode=0o700)
        self.env["HOME"] = home
        self.env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        self.env["XDG_RUNTIME_DIR"] = runtime

    def sanitizer_log_prefix(self):
        return os.path.join(self.tmp, "sanitizer")

    def take_sanitizer_reports(self):
        """Every sanitizer report written since the last call, and removes them."""
        reports = []
        for path in sorted(glob.glob(self.sanitizer_log_prefix() + ".*")):
            with open(path, "rb") as f:
                reports.append(f"{os.path.basename(path)}:\n" + f.read().decode(errors="replace"))
            os.remove(path)
        return reports

    def stop_all_apps(self):
        for app in list(self.apps):
            self.stop_app(app)
        wait_for(lambda: not self.applications(), timeout=10, what="the programs to leave")

    def __exit__(self, *exc):
        for app in self.apps:
            self._stop(app)
        for proc in reversed(self.procs):
            self._stop(proc)
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    @staticmethod
    def _stop(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)

    def _start_x(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        if not display:
            raise E2EError("Xvfb did not start")
        self.procs.append(xvfb)
        self.env["DISPLAY"] = ":" + display

    def _start_dbus(self):
        dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        address = dbus.stdout.readline().strip()
        dbus.stdout.close()
        if not address:
            raise E2EError("dbus-daemon did not start")
        self.procs.append(dbus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_a11y_bus(self):
        launcher = "/usr/libexec/at-spi-bus-launcher"
        bus = subprocess.Popen([launcher, "--launch-immediately"], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        # The program and pyatspi look the bus up as soon as they start: wait until the launcher
        # owns its name, however long a loaded machine takes to run it. Asking the bus daemon
        # whether the name has an owner does not start a second launcher.
        def owned():
            if bus.poll() is not None:
                raise E2EError(f"the accessibility bus launcher ended ({bus.returncode})")
            reply = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.a11y.Bus"],
                env=self.env, capture_output=True, text=True)
            return reply.stdout.split() == ["boolean", "true"]
        wait_for(owned, timeout=30, what="the accessibility bus")
        # pyatspi finds the buses through the environment when it is first imported.
        os.environ.update(self.env)

    @property
    def atspi(self):
        if self._pyatspi is None:
            import pyatspi  # noqa: deferred until the buses exist
            self._pyatspi = pyatspi
        return self._pyatspi

    # -- the program -------------------------------------------------------------------------
    def start_app(self, wait=True):
        self.starts = getattr(self, "starts", 0) + 1
        log = open(os.path.join(self.tmp, f"app{self.starts}.log"), "wb")
        proc = subprocess.Popen([self.binary], env=self.env, stdout=log, stderr=log)
        log.close()
        proc.log_path = log.name
        self.apps.append(proc)
        if wait:
            wait_for(lambda: self.main_window(), timeout=20, what="the main window")
        return proc

    def stop_app(self, proc):
        """Stops the program and returns what it wrote to its terminal."""
        self._stop(proc)
        self.apps.remove(proc)
        with open(proc.log_path, "rb") as f:
            return f.read()

    def applications(self):
        desktop = self.atspi.Registry.getDesktop(0)
        return [a for a in desktop if a is not None and a.name == APP_NAME]

    def windows(self, title=None):
        found = []
        for app in self.applications():
            for win in app:
                if win is None:
                    continue
                if title is None or win.name == title:
                    found.append(win)
        return found

    def main_window(self):
        wins = self.windows(MAIN_TITLE)
        return wins[0] if wins else None

    # -- reading the tree ---------------------------------------------------------------------
    def descendants(self, acc):
        stack = [acc]
        while stack:
            node = stack.pop()
            yield node
            try:
                stack.extend(c for c in node if c is not None)
            except Exception:
                pass

    def find(self, root, role=None, name=None, predicate=None):
        for node in self.descendants(root):
            if role is not None and node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if predicate is not None and not predicate(node):
                continue
            return node
        return None

    def find_all(self, root, role=None):
        return [n for n in self.descendants(root) if role is None or n.getRole() == role]

    def texts_of(self, root, role):
        return [n.name for n in self.find_all(root, role)]

    def extents(self, acc):
        comp = acc.queryComponent()
        return comp.getExtents(self.atspi.DESKTOP_COORDS)

    def text_of(self, acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    # -- input --------------------------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def click(self, acc, button=1, dx=None, dy=None):
        e = self.extents(acc)
        x = e.x + (e.width // 2 if dx is None else dx)
        y = e.y + (e.height // 2 if dy is None else dy)
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.15)
        self.xdotool("click", button)

    def type_text(self, text, into=None):
        """Types text; with `into`, checks what arrived and types again if keys were lost.

        xdotool types letters missing from the keyboard map by remapping a spare key for each
        one, and under load the server can see a key after its mapping moved on.
        """
        for attempt in range(3):
            self.xdotool("type", "--delay", 40 * (attempt + 1), text)
            if into is None:
                return
            time.sleep(0.2)
            if self.text_of(into).casefold() == text.casefold():
                return
            self.key("ctrl+a", "BackSpace")
        raise E2EError(f"could not type {text!r}: the field holds {self.text_of(into)!r}")

    def key(self, *keys):
        self.xdotool("key", *keys)

    def screenshot(self, name, window=None):
        """The whole screen, or only the given window, as <artifacts>/<name>.png."""
        path = os.path.join(self.artifacts, name + ".png")
        command = ["import", "-window", "root"]
        if window is not None:
            e = self.extents(window)
            command += ["-crop", f"{e.width}x{e.height}+{e.x}+{e.y}", "+repage"]
        subprocess.run(command + [path], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    # -- what is on top (no window manager runs: the root's children are the top-level windows)
    def stacking_order(self):
        """The viewable top-level windows' ids, the top-most first."""
        out = subprocess.run(["xwininfo", "-root", "-children", "-int"], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        ids = [int(m.group(1)) for m in re.finditer(r"^\s+(\d+) ", out, re.M)]
        viewable = []
        for wid in ids:
            info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env,
                                  capture_output=True, text=True).stdout
            if "Map State: IsViewable" in info:
                viewable.append(wid)
        return viewable

    def window_ids(self, title):
        out = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
            env=self.env, capture_output=True, text=True)
        return [int(w) for w in out.stdout.split()]

    def focused_window(self):
        out = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True,
                             text=True)
        return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip() else None

    def cover_screen(self):
        """A plain window of another program over the whole screen; stop it with _stop."""
        cover = subprocess.Popen(["xmessage", "-geometry", "1280x1024+0+0", "cover"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wid = wait_for(lambda: self.window_ids("xmessage"), what="the covering window")[0]
        wait_for(lambda: self.stacking_order()[:1] == [wid], what="the cover to be on top")
        return cover, wid

    def start_window_manager(self, test, name):
        """Starts the window manager name for the rest of test; returns once it manages."""
        manager = shutil.which(name, path=self.env["PATH"])
        log = open(os.path.join(self.tmp, "window-manager.log"), "wb")
        wm = subprocess.Popen([manager, "--sm-disable"], env=self.env, stdout=log,
                              stderr=subprocess.STDOUT)
        log.close()
        test.addCleanup(lambda: self._stop(wm))

        # The manager is at work once it names its check window on the root window.
        def managing():
            return wm.poll() is not None or "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                capture_output=True, text=True).stdout
        wait_for(managing, timeout=20, what="the window manager")
        if wm.poll() is not None:
            raise E2EError("the window manager did not start")
        return wm

    def settings_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Quelvo_Programming",
                            "Quelvo_Programming.sqlite")


class ProgramTestCase(unittest.TestCase):
    """A test of the real program: one session for the whole run, a fresh profile per test."""

    session = None
    binary = None
    artifacts = None
    session_class = Session  # what a test module's display is: Xvfb unless it says otherwise

    def setUp(self):
        if ProgramTestCase.session is None:
            ProgramTestCase.session = self.session_class(self.binary, self.artifacts).__enter__()
        self.session = ProgramTestCase.session
        self.session.new_profile()
        self.atspi = self.session.atspi

    def tearDown(self):
        self.session.stop_all_apps()
        reports = self.session.take_sanitizer_reports()
        if reports:
            self.fail("sanitizer reports:\n" + "\n".join(reports))


def run_tests():
    """Runs the calling module's tests: --binary the program, --artifacts where shots go."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", required=True)
    args, rest = parser.parse_known_args()
    ProgramTestCase.binary, ProgramTestCase.artifacts = args.binary, args.artifacts
    try:
        result = unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest], exit=False)
    finally:
        if ProgramTestCase.session is not None:
            ProgramTestCase.session.__exit__(None, None, None)
    if not result.result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if result.result.skipped else 0)
