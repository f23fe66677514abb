"""Whole-program reliability checks of the real binary in a private X server.

The program keeps to one copy per user through the session bus; without one it loads its local
guard (a lock file and a socket in the runtime folder). Both are checked:

- many starts at the same moment leave one running copy with one main window;
- a copy killed with SIGKILL does not keep the next start from working at once;
- a second start raises the window above other programs' windows, with a dialog open too, and
  within 150 ms;
- a copy that does not answer (stopped) keeps the only window: a later start says why and
  ends, and the copy, continued, is raised by the next;
- a flood of calls on the bus, and, without a bus, empty, garbage and dead locks, a flood of
  connections, a removed socket file and a second local user's folder never leave a start
  without a window;
- a bus that does not answer (its daemon stopped, a silent socket) still gives a window and a
  raise by a second start within 6 s;
- the X11 launch feedback a launcher starts ends with the program's remove: for its id;
- a start on the bus maps no Qt Network, syncs nothing and leaves nothing in the runtime folder;
- the local guard's socket, its lock and the store are reachable by this user only;
- nothing of a preset reaches the program's terminal while it is saved, loaded and deleted.
"""

import errno
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2esession import (MAIN_TITLE, SANITIZER_VARIABLES, ProgramTestCase, run_tests,  # noqa: E402
                        wait_for)

INSTANCE_NAME = "org.quelvo.Lumetra"
INSTANCE_PATH = "/org/quelvo/Lumetra"
# What a second start may take to bring the running copy's window on top.
RAISE_GOAL_SECONDS = 0.150
# What only Qt Network brings (the local guard's module): never mapped at a start on the bus.
NETWORK_LIBRARIES = ("libQt6Network", "libproxy", "libgssapi_krb5", "libkrb5", "libk5crypto",
                     "libkeyutils")
# What a later start ends with when the running copy does not answer (no window shown).
LATER_START_UNANSWERED = 4
SYNC_CALLS = ("fsync", "fdatasync", "syncfs", "sync_file_range", "sync", "msync")


def sanitized(binary):
    """Whether the program was built with AddressSanitizer."""
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan" in out


def lock_fixtures():
    """What a crash, a power loss or a reused process id leaves as the lock."""
    gone = subprocess.Popen(["true"])
    gone.wait()
    host = socket.gethostname()
    return {
        "empty": b"",
        "garbage": b"\xff\xfe\x00garbage\n\n",
        "dead process": f"{gone.pid}\nlumetra\n{host}\n".encode(),
    }


class StartupWatch:
    """The X11 startup-notification messages on the root window, as a launcher sees them, and a
    window of its own to send its messages from."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.X = X
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.PropertyChangeMask)
        self.begin = self.display.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.display.intern_atom("_NET_STARTUP_INFO")
        self.sender = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.display.sync()
        self.partial = {}
        self.seen = []

    def send(self, text):
        from Xlib.protocol import event
        data = text.encode() + b"\0"
        for start in range(0, len(data), 20):
            piece = data[start:start + 20].ljust(20, b"\0")
            self.root.send_event(event.ClientMessage(
                window=self.sender, client_type=self.begin if start == 0 else self.more,
                data=(8, piece)), event_mask=self.X.PropertyChangeMask)
        self.display.flush()

    def messages(self):
        """Every whole message so far (pieces joined per sending window)."""
        while self.display.pending_events():
            ev = self.display.next_event()
            if ev.type != self.X.ClientMessage or ev.client_type not in (self.begin, self.more):
                continue
            key = ev.window.id
            if ev.client_type == self.begin:
                self.partial[key] = b""
            elif key not in self.partial:
                continue
            joined = self.partial[key] + bytes(ev.data[1])
            if b"\0" in joined:
                self.seen.append(joined.split(b"\0")[0].decode(errors="replace"))
                del self.partial[key]
            else:
                self.partial[key] = joined
        return self.seen

    def close(self):
        self.display.close()


class ReliabilityTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.extra = []

    def tearDown(self):
        for proc in self.extra:
            if proc.poll() is None:
                proc.kill()
            proc.wait(10)
            for stream in (proc.stdout, proc.stderr):
                if stream:
                    stream.close()
        super().tearDown()

    def visible_main_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", MAIN_TITLE],
                             env=self.session.env, capture_output=True, text=True)
        return out.stdout.split()

    def runtime(self, name):
        return os.path.join(self.session.env["XDG_RUNTIME_DIR"], name)

    def no_bus_env(self, env=None):
        """The session's environment with a session bus that is not there: the program then
        guards with its local module, as in a bare X session or a container."""
        env = dict(env or self.session.env)
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.session.tmp, "no-bus")
        return env

    def name_owner_pid(self):
        """The process that holds the program's name on the session bus, or None."""
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:" + INSTANCE_NAME], env=self.session.env, capture_output=True, text=True)
        words = out.stdout.split()
        return int(words[1]) if out.returncode == 0 and len(words) == 2 else None

    def wait_guarding(self, proc, env):
        """Waits until proc guards: holds the name on the bus, or has its local socket."""
        if env.get("DBUS_SESSION_BUS_ADDRESS") == self.session.env["DBUS_SESSION_BUS_ADDRESS"]:
            wait_for(lambda: self.name_owner_pid() == proc.pid, timeout=20,
                     what="the program to hold its name on the bus")
        else:
            wait_for(lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"],
                                                         INSTANCE_NAME + ".socket")),
                     timeout=20, what="the instance socket")

    def modes(self):
        """(name, environment) of the two ways the program guards."""
        return [("session bus", dict(self.session.env)), ("no session bus", self.no_bus_env())]

    def type_into(self, edit, text):
        """Types only once the field has the keyboard: keys sent before that are lost."""
        s = self.session
        s.click(edit)
        wait_for(lambda: edit.getState().contains(self.atspi.STATE_FOCUSED),
                 what="the name field to take the keyboard")
        s.type_text(text)

    def start_raw(self, env=None, descriptor_limit=None):
        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (descriptor_limit, descriptor_limit))

        proc = subprocess.Popen([self.session.binary], env=env or self.session.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                preexec_fn=limit if descriptor_limit else None)
        self.extra.append(proc)
        return proc

    def second_start(self, env=None, timeout=30):
        return subprocess.run([self.session.binary], env=env or self.session.env, timeout=timeout,
                              capture_output=True)

    def assert_raised_by_second_start(self, env=None, on_top=None, quiet=True):
        """Covers the screen with another program's window, starts again, and checks that the
        one window (or on_top, a dialog of it) is then the top-most and has the keyboard.
        quiet: the second start says nothing (True), anything (False), or only lines that match
        this pattern."""
        s = self.session
        main = wait_for(lambda: s.window_ids(MAIN_TITLE), timeout=20, what="the main window")
        self.assertEqual(len(main), 1)
        cover, cover_id = s.cover_screen()
        try:
            self.assertNotEqual(s.stacking_order()[0], main[0])
            started = time.monotonic()
            second = self.second_start(env)
            answered = time.monotonic() - started
            self.assertEqual(second.returncode, 0, second.stderr)
            if quiet is True:
                self.assertEqual(second.stdout + second.stderr, b"")
            elif quiet:
                for line in (second.stdout + second.stderr).decode(errors="replace").splitlines():
                    self.assertRegex(line, quiet)
            want = on_top or main[0]
            wait_for(lambda: s.stacking_order()[:1] == [want], timeout=5,
                     what="the window to come on top")
            wait_for(lambda: s.focused_window() == want, timeout=5,
                     what="the window to take the keyboard")
            self.assertEqual(s.window_ids(MAIN_TITLE), main, "a second main window")
            return answered
        finally:
            s._stop(cover)

    def test_twenty_starts_at_once_leave_one_copy(self):
        procs = [self.start_raw() for _ in range(20)]
        # Every copy but one ends by itself, quietly and with success.
        deadline = time.monotonic() + 60
        while sum(p.poll() is None for p in procs) > 1 and time.monotonic() < deadline:
            time.sleep(0.1)
        running = [p for p in procs if p.poll() is None]
        self.assertEqual(len(running), 1, "not exactly one copy kept running")
        for p in procs:
            if p is not running[0]:
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stdout.read(), b"", "a second copy wrote to its terminal")
        wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        time.sleep(1.0)
        self.assertEqual(len(self.visible_main_windows()), 1)
        self.assertEqual(len(self.session.windows(MAIN_TITLE)), 1)

    def test_start_after_a_killed_copy_works_at_once(self):
        for mode, env in self.modes():
            with self.subTest(mode=mode):
                self.session.new_profile()
                env["XDG_RUNTIME_DIR"] = self.session.env["XDG_RUNTIME_DIR"]
                self.starts_after_killed_copies(env)

    def starts_after_killed_copies(self, env):
        for _ in range(3):
            first = self.start_raw(env=env)
            wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
            self.wait_guarding(first, env)
            first.send_signal(signal.SIGKILL)
            first.wait(10)
            wait_for(lambda: not self.visible_main_windows(), what="the killed window to go")
            started = time.monotonic()
            nxt = self.start_raw(env=env)
            wait_for(lambda: self.visible_main_windows(), timeout=20, what="the next main window")
            # The name, or the lock and socket left behind, are had at once, not waited for.
            self.assertLess(time.monotonic() - started, 10.0)
            self.assertIsNone(nxt.poll(), "the next start ended instead of running")
            # And it guards in its turn: one more start ends at once.
            self.wait_guarding(nxt, env)
            third = subprocess.run([self.session.binary], env=env, timeout=20,
                                   capture_output=True)
            self.assertEqual(third.returncode, 0)
            nxt.send_signal(signal.SIGKILL)
            nxt.wait(10)
            wait_for(lambda: not self.visible_main_windows(), what="the killed window to go")

    def test_second_start_raises_the_window_over_others(self):
        s = self.session
        s.start_app()
        self.assert_raised_by_second_start()
        # With the result window open it is that window that comes on top.
        main = s.main_window()
        s.click(s.find(main, self.atspi.ROLE_PUSH_BUTTON, "Рассчитать"))
        result = wait_for(lambda: s.window_ids("Результаты"), what="the result window")[0]
        self.assert_raised_by_second_start(on_top=result)
        s.screenshot("raised-with-result-window")

    def test_second_start_raises_within_the_goal(self):
        """Time from a second start to the running window on top, watched on the X server."""
        from Xlib import X, display
        s = self.session
        s.start_app()
        main = wait_for(lambda: s.window_ids(MAIN_TITLE), timeout=20, what="the main window")[0]
        cover, cover_id = s.cover_screen()
        self.addCleanup(s._stop, cover)
        server = display.Display(s.env["DISPLAY"])
        self.addCleanup(server.close)
        root = server.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)

        def main_above_cover():
            children = [w.id for w in root.query_tree().children]  # bottom to top
            return children.index(main) > children.index(cover_id)

        rounds = []
        for _ in range(9):
            s.xdotool("windowraise", cover_id)
            wait_for(lambda: s.stacking_order()[:1] == [cover_id], what="the cover on top")
            while server.pending_events():
                server.next_event()
            started = time.monotonic()
            second = subprocess.Popen([s.binary], env=s.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
            raised = None
            while raised is None and time.monotonic() - started < 10:
                # Every restacking of a top-level window is an event on the root.
                readable, _, _ = select.select([server.fileno()], [], [], 0.05)
                while server.pending_events():
                    server.next_event()
                if main_above_cover():
                    raised = time.monotonic() - started
            out, err = second.communicate(timeout=20)
            self.assertEqual((second.returncode, out + err), (0, b""))
            self.assertIsNotNone(raised, "the window was not raised")
            rounds.append(raised)
        self.assertEqual(s.window_ids(MAIN_TITLE), [main], "a second main window")
        median = statistics.median(rounds)
        print("second start to window on top: median %.1f ms, %s ms" %
              (median * 1000, ", ".join(f"{r * 1000:.1f}" for r in sorted(rounds))),
              file=sys.stderr)
        # The sanitized build is several times slower at everything; it checks the raise only.
        if not sanitized(s.binary):
            self.assertLessEqual(median, RAISE_GOAL_SECONDS)

    def save_preset(self, name):
        s = self.session
        main = s.main_window()
        box = s.find(main, self.atspi.ROLE_COMBO_BOX, "Сохранения")
        self.type_into(s.find(box, self.atspi.ROLE_TEXT) or box, name)
        save = s.find(main, self.atspi.ROLE_PUSH_BUTTON, "Сохранить")
        wait_for(lambda: save.getState().contains(self.atspi.STATE_ENABLED), what="save enabled")
        s.click(save)
        saved = f"Установки '{name}' сохранены."
        wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL, saved),
                 what="the saved message")
        s.key("Return")
        wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL, saved) is None,
                 what="the message to close")

    def test_start_on_the_bus_maps_no_network_and_syncs_nothing(self):
        s = self.session
        # A store to open at start, as a user has one.
        app = s.start_app()
        self.save_preset("Quiet Start")
        s.stop_app(app)
        for mode, env in self.modes():
            with self.subTest(mode=mode):
                trace = os.path.join(s.tmp, f"start-{len(mode)}.strace")
                tracer = subprocess.Popen(
                    ["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + ",".join(SYNC_CALLS),
                     s.binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.extra.append(tracer)
                wait_for(lambda: self.visible_main_windows(), timeout=30, what="the main window")
                pid = wait_for(lambda: [int(p) for p in subprocess.run(
                    ["pgrep", "-P", str(tracer.pid)], capture_output=True,
                    text=True).stdout.split()], what="the traced program")[0]
                with open(f"/proc/{pid}/maps") as f:
                    mapped = {os.path.basename(line.split()[-1]) for line in f
                              if len(line.split()) >= 6}
                network = sorted(m for m in mapped if m.startswith(NETWORK_LIBRARIES))
                ours = sorted(n for n in os.listdir(env["XDG_RUNTIME_DIR"])
                              if n.startswith(INSTANCE_NAME))
                os.kill(pid, signal.SIGKILL)
                tracer.wait(20)
                wait_for(lambda: not self.visible_main_windows(), what="the window to go")
                with open(trace) as f:
                    syncs = [line.strip() for line in f
                             if re.match(r"\d+\s+(%s)\(" % "|".join(SYNC_CALLS), line)]
                if mode == "session bus":
                    self.assertEqual(network, [], "Qt Network mapped at a start on the bus")
                    self.assertEqual(ours, [], "files left in the runtime folder")
                    self.assertEqual(syncs, [], "a start that changes nothing synced")
                else:
                    # The check sees what it looks for: the local guard brings Qt Network.
                    self.assertIn("libQt6Network.so.6", " ".join(network))
                    self.assertEqual(ours, [INSTANCE_NAME + ".lock", INSTANCE_NAME + ".socket"])
                print(f"{mode}: {len(syncs)} sync calls; Qt Network libraries: {network}",
                      file=sys.stderr)

    def test_launcher_brings_the_window_up_through_the_bus(self):
        """What a menu does with a DBusActivatable entry: Activate, or Open, on the name."""
        from gi.repository import Gio, GLib
        s = self.session
        app = s.start_app()
        self.wait_guarding(app, s.env)
        main = wait_for(lambda: s.window_ids(MAIN_TITLE), timeout=20, what="the main window")
        bus = Gio.DBusConnection.new_for_address_sync(
            s.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(bus.close_sync, None)
        data = {"desktop-startup-id": GLib.Variant("s", "launcher-1_TIME100"),
                "activation-token": GLib.Variant("s", "launcher-1")}
        calls = [("Activate", GLib.Variant("(a{sv})", (data,))),
                 ("Open", GLib.Variant("(asa{sv})", (["file:///nothing/to/open.txt"], data)))]
        for method, params in calls:
            with self.subTest(method=method):
                cover, cover_id = s.cover_screen()
                try:
                    bus.call_sync(INSTANCE_NAME, INSTANCE_PATH, "org.freedesktop.Application",
                                  method, params, None, Gio.DBusCallFlags.NONE, 10000, None)
                    wait_for(lambda: s.stacking_order()[:1] == main, timeout=5,
                             what="the window to come on top")
                    wait_for(lambda: s.focused_window() == main[0], timeout=5,
                             what="the window to take the keyboard")
                finally:
                    s._stop(cover)
        # There are no actions to run.
        with self.assertRaises(GLib.Error):
            bus.call_sync(INSTANCE_NAME, INSTANCE_PATH, "org.freedesktop.Application",
                          "ActivateAction", GLib.Variant("(sava{sv})", ("quit", [], {})), None,
                          Gio.DBusCallFlags.NONE, 10000, None)
        self.assertIsNone(app.poll())
        self.assertEqual(s.window_ids(MAIN_TITLE), main)

    def test_bus_that_does_not_answer_still_shows_the_window(self):
        """A session bus whose daemon is stopped, or an address whose socket takes connections
        and never speaks: the window comes up within 6 s all the same, saying why, and a second
        start raises it through the local guard within 6 s."""
        s = self.session
        for mode in ("daemon stopped", "silent socket"):
            with self.subTest(mode=mode):
                s.new_profile()
                env = dict(s.env)
                work = tempfile.mkdtemp(dir=s.tmp)
                if mode == "daemon stopped":
                    daemon = subprocess.Popen(
                        ["dbus-daemon", "--session", "--nofork", "--print-address=1",
                         f"--address=unix:dir={work}"], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
                    self.extra.append(daemon)
                    env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().strip()
                    daemon.send_signal(signal.SIGSTOP)
                    self.addCleanup(daemon.send_signal, signal.SIGCONT)
                else:
                    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.addCleanup(silent.close)
                    silent.bind(os.path.join(work, "bus"))
                    silent.listen(64)
                    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(work, "bus")
                started = time.monotonic()
                first = self.start_raw(env=env)
                wait_for(lambda: self.visible_main_windows(), timeout=6, what="the main window")
                shown = time.monotonic() - started
                answered = self.assert_raised_by_second_start(
                    env=env, quiet=r"^lumetra: сеансовая шина D-Bus не ответила за 2 с")
                self.assertLess(answered, 6.0)
                print(f"{mode}: window after {shown:.2f} s, second start answered after "
                      f"{answered:.2f} s", file=sys.stderr)
                first.kill()
                first.wait(10)
                said = first.stdout.read().decode(errors="replace")
                self.assertIn("сеансовая шина D-Bus не ответила за 2 с", said)
                wait_for(lambda: not self.visible_main_windows(), what="the window to go")

    def test_launch_feedback_ends_on_x11(self):
        """The launcher's part for a DBusActivatable entry (gio launch, a menu): it announces the
        start with new: on the root window and asks the bus, which starts the program if none
        runs; the program ends the feedback with remove: for that id, for a first start by the
        bus, for a raise, and for a second start given the id in its environment."""
        from gi.repository import Gio, GLib
        s = self.session
        s.new_profile()
        work = tempfile.mkdtemp(dir=s.tmp)
        services = os.path.join(work, "services")
        os.makedirs(services)
        with open(os.path.join(services, INSTANCE_NAME + ".service"), "w") as f:
            f.write(f"[D-BUS Service]\nName={INSTANCE_NAME}\nExec={s.binary}\n")
        config = os.path.join(work, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration '
                    '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f"<busconfig><type>session</type><listen>unix:dir={work}</listen>"
                    f"<servicedir>{services}</servicedir><policy context=\"default\">"
                    '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>'
                    '<allow own="*"/></policy></busconfig>\n')
        # The bus hands its environment (the display, the runtime folder) to what it starts.
        env = dict(s.env)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                   "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        # Stopped after the connection to it is closed (clean-ups run last first).
        self.addCleanup(lambda: (daemon.kill(), daemon.wait(10)))
        address = daemon.stdout.readline().strip()
        self.assertTrue(address, "dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(bus.close_sync, None)
        watch = StartupWatch(s.env["DISPLAY"])
        self.addCleanup(watch.close)

        def activate(startup_id):
            data = {"desktop-startup-id": GLib.Variant("s", startup_id)}
            bus.call_sync(INSTANCE_NAME, INSTANCE_PATH, "org.freedesktop.Application",
                          "Activate", GLib.Variant("(a{sv})", (data,)), None,
                          Gio.DBusCallFlags.NONE, 30000, None)

        def ended(startup_id, what):
            started = time.monotonic()
            wait_for(lambda: f"remove: ID={startup_id}" in watch.messages(), timeout=10,
                     what=f"remove: for {what}")
            print(f"{what}: remove: after {time.monotonic() - started:.2f} s", file=sys.stderr)

        launches = [("the first start, by the bus", "lumetra-1_TIME1001", activate),
                    ("a raise", "lumetra-2_TIME1002", activate),
                    ("a second start", "lumetra-3_TIME1003",
                     lambda startup_id: self.assertEqual(subprocess.run(
                         [s.binary], env=dict(env, DESKTOP_STARTUP_ID=startup_id), timeout=30,
                         capture_output=True).returncode, 0))]
        pid = None
        try:
            for what, startup_id, launch in launches:
                with self.subTest(launch=what):
                    watch.send(f"new: ID={startup_id} NAME=Lumetra SCREEN=0")
                    launch(startup_id)
                    ended(startup_id, what)
                    owner = bus.call_sync(
                        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (INSTANCE_NAME,)),
                        None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
                    # One program throughout, the one the bus started.
                    self.assertIn(pid, (None, owner))
                    pid = owner
            self.assertEqual(len(self.visible_main_windows()), 1)
        finally:
            if pid:
                os.kill(pid, signal.SIGKILL)
                wait_for(lambda: not self.visible_main_windows(), what="the window to go")

    def test_flood_of_calls_does_not_silence_the_copy(self):
        from gi.repository import Gio, GLib
        s = self.session
        app = s.start_app()
        self.wait_guarding(app, s.env)
        bus = Gio.DBusConnection.new_for_address_sync(
            s.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(bus.close_sync, None)
        junk = [
            ("Activate", GLib.Variant("(a{sv})", ({
                "activation-token": GLib.Variant("s", "x" * 100000),
                "desktop-startup-id": GLib.Variant("u", 7),
                **{f"key{i}": GLib.Variant("s", "v") for i in range(100)}},))),
            ("Open", GLib.Variant("(asa{sv})", (["file:///" + "a" * 1000] * 100, {}))),
            ("ActivateAction", GLib.Variant("(sava{sv})", ("quit", [], {}))),
            ("Activate", GLib.Variant("(s)", ("now",))),
            ("Quit", None),
        ]
        started = time.monotonic()
        for i in range(1000):
            method, params = junk[i % len(junk)]
            message = Gio.DBusMessage.new_method_call(
                INSTANCE_NAME, INSTANCE_PATH, "org.freedesktop.Application", method)
            if params is not None:
                message.set_body(params)
            message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        # Calls are answered in order: this one comes back once the flood has been taken.
        bus.call_sync(INSTANCE_NAME, INSTANCE_PATH, "org.freedesktop.Application", "Activate",
                      GLib.Variant("(a{sv})", ({},)), None, Gio.DBusCallFlags.NONE, 30000, None)
        flood_seconds = time.monotonic() - started
        answered = self.assert_raised_by_second_start()
        print(f"1000 calls taken in {flood_seconds:.2f} s; the second start was answered in "
              f"{answered:.2f} s", file=sys.stderr)
        self.assertIsNone(app.poll())

    def test_bare_x_session_starts_and_keeps_one_window(self):
        """As `env -i DISPLAY=… lumetra`: no bus address and no runtime folder. The D-Bus library
        starts a bus for the display where it can (dbus-launch), else the local guard takes
        over: either way one window, and nothing alarming on the terminal."""
        s = self.session
        tmp = os.path.join(s.tmp, "bare-tmp")
        os.makedirs(tmp)
        # What a login without a desktop session gives (a locale, so that the window's title
        # can be looked up by its Russian text).
        env = {key: s.env[key] for key in ("DISPLAY", "HOME", "PATH", "LANG",
                                           *SANITIZER_VARIABLES) if key in s.env}
        env["TMPDIR"] = tmp
        first = self.start_raw(env=env)
        wait_for(lambda: self.visible_main_windows(), timeout=30, what="the main window")
        # Qt's own note that there is no runtime folder is all there may be.
        qt_note = r"^QStandardPaths: XDG_RUNTIME_DIR not set"
        second = self.assert_raised_by_second_start(env=env, quiet=qt_note)
        self.assertLess(second, 10.0)
        self.assertIsNone(first.poll())
        first.kill()
        for line in first.communicate(timeout=10)[0].decode(errors="replace").splitlines():
            self.assertRegex(line, qt_note)
        started_bus = os.path.isdir(os.path.join(env["HOME"], ".dbus", "session-bus"))
        print("guarded by " + ("a bus started for the display" if started_bus else
                               "the local guard"), file=sys.stderr)

    def test_left_locks_do_not_block(self):
        for name, contents in lock_fixtures().items():
            with self.subTest(lock=name):
                self.session.new_profile()
                env = self.no_bus_env()
                with open(self.runtime(INSTANCE_NAME + ".lock"), "wb") as f:
                    f.write(contents)
                started = time.monotonic()
                proc = self.start_raw(env=env)
                wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
                self.assertLess(time.monotonic() - started, 15.0)
                self.assert_raised_by_second_start(env=env)
                proc.kill()
                proc.wait(10)
                wait_for(lambda: not self.visible_main_windows(), what="the window to go")

    def flood(self, count):
        """count connections to the instance socket that stay open and say nothing."""
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < count + 200:
            self.skipTest("this process may not hold enough descriptors for the flood")
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, count + 200), hard))
        path = self.runtime(INSTANCE_NAME + ".socket")
        opened, refused = [], 0
        deadline = time.monotonic() + 15
        while len(opened) + refused < count and time.monotonic() < deadline:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.setblocking(False)
            while True:
                try:
                    sock.connect(path)
                    opened.append(sock)
                    break
                except BlockingIOError:  # the backlog is full: let the server take some
                    time.sleep(0.001)
                    if time.monotonic() > deadline:
                        sock.close()
                        break
                except OSError:
                    refused += 1
                    sock.close()
                    break
        self.addCleanup(lambda: [c.close() for c in opened])
        return opened, refused

    def test_connection_flood_does_not_silence_the_copy(self):
        # Without a bus: the limit most desktops give, against more connections than it allows.
        env = self.no_bus_env()
        self.start_raw(env=env, descriptor_limit=1024)
        wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        wait_for(lambda: os.path.exists(self.runtime(INSTANCE_NAME + ".socket")),
                 what="the instance socket")
        started = time.monotonic()
        opened, refused = self.flood(1100)
        flood_seconds = time.monotonic() - started
        answered = self.assert_raised_by_second_start(env=env)
        print(f"flood: 1100 connections in {flood_seconds:.2f} s ({len(opened)} open, "
              f"{refused} refused); the second start was answered in {answered:.2f} s",
              file=sys.stderr)
        self.assertLess(answered, 10.0)

    def test_removed_socket_file_comes_back(self):
        env = self.no_bus_env()
        self.start_raw(env=env)
        path = self.runtime(INSTANCE_NAME + ".socket")
        wait_for(lambda: os.path.exists(path), timeout=20, what="the instance socket")
        os.remove(path)
        started = time.monotonic()
        wait_for(lambda: os.path.exists(path), timeout=5, what="the socket to come back")
        print(f"socket back after {time.monotonic() - started:.2f} s", file=sys.stderr)
        self.assert_raised_by_second_start(env=env)

    def test_copy_that_does_not_answer_keeps_one_window(self):
        for mode, env in self.modes():
            with self.subTest(mode=mode):
                self.session.new_profile()
                env["XDG_RUNTIME_DIR"] = self.session.env["XDG_RUNTIME_DIR"]
                self.later_start_ends_beside_a_stopped_copy(env)

    def later_start_ends_beside_a_stopped_copy(self, env):
        first = self.start_raw(env=env)
        main = wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        self.wait_guarding(first, env)
        first.send_signal(signal.SIGSTOP)
        try:
            started = time.monotonic()
            later = self.second_start(env)
            waited = time.monotonic() - started
            # It gives the copy its 5 s, says why and what to do, and ends without a window.
            said = (later.stdout + later.stderr).decode(errors="replace")
            self.assertEqual(later.returncode, LATER_START_UNANSWERED, said)
            self.assertGreaterEqual(waited, 4.5)
            self.assertLess(waited, 15.0)
            self.assertIn(f"(процесс {first.pid}) не ответила за 5 с", said)
            self.assertIn("новое окно не открывается", said)
            self.assertIn(f"завершите процесс {first.pid}", said)
            self.assertEqual(self.visible_main_windows(), main, "a second main window")
            if env["DBUS_SESSION_BUS_ADDRESS"] == self.session.env["DBUS_SESSION_BUS_ADDRESS"]:
                self.assertEqual(self.name_owner_pid(), first.pid)
        finally:
            first.send_signal(signal.SIGCONT)
        # Continued, the copy is raised by the next start, which ends quietly.
        self.assert_raised_by_second_start(env=env)
        self.assertIsNone(first.poll())
        first.kill()
        first.wait(10)
        wait_for(lambda: not self.visible_main_windows(), what="the window to go")

    def test_another_users_folder_neither_blocks_nor_reaches_the_copy(self):
        if os.geteuid() != 0:
            self.skipTest("a second local user needs root")
        other = 65534  # nobody
        shared = tempfile.mkdtemp(prefix="lumetra-shared-tmp-")
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o1777)
        squatted = os.path.join(shared, f"lumetra-{os.geteuid()}")
        trap = os.path.join(squatted, INSTANCE_NAME + ".socket")
        # The other user makes the folder first, open to all, with a socket and a lock in it.
        squatter = subprocess.Popen(
            [sys.executable, "-c", SQUATTER, squatted, trap], user=other, group=other,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.extra.append(squatter)
        self.assertEqual(squatter.stdout.readline().strip(), b"ready",
                         squatter.stderr.read() if squatter.poll() is not None else b"")
        env = self.no_bus_env()
        del env["XDG_RUNTIME_DIR"]
        env["TMPDIR"] = shared
        env["XDG_CACHE_HOME"] = os.path.join(env["HOME"], ".cache")
        first = self.start_raw(env=env)
        wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        own = os.path.join(env["XDG_CACHE_HOME"], INSTANCE_NAME)
        found = wait_for(lambda: [os.path.join(own, d) for d in os.listdir(own)]
                         if os.path.isdir(own) else None, what="the private runtime folder")
        st = os.lstat(found[0])
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (os.geteuid(), 0o700))
        # (Qt says on the terminal that XDG_RUNTIME_DIR is not set.)
        self.assert_raised_by_second_start(env=env, quiet=False)
        self.assertIsNone(first.poll())
        # Nothing of this user's reached the other user's socket; their folder is as it was.
        squatter.terminate()
        out, _ = squatter.communicate(timeout=10)
        self.assertEqual(out.strip(), b"connections: 0")
        st = os.lstat(squatted)
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (other, 0o777))

    def test_socket_lock_and_store_are_private(self):
        self.start_raw(env=self.no_bus_env())
        socket_path = self.runtime(INSTANCE_NAME + ".socket")
        lock_path = self.runtime(INSTANCE_NAME + ".lock")
        wait_for(lambda: os.path.exists(socket_path), timeout=20, what="the instance socket")
        uid = os.geteuid()
        directory = os.stat(self.session.env["XDG_RUNTIME_DIR"])
        self.assertEqual(directory.st_uid, uid)
        self.assertEqual(stat.S_IMODE(directory.st_mode) & 0o077, 0)
        sock = os.lstat(socket_path)
        self.assertTrue(stat.S_ISSOCK(sock.st_mode))
        self.assertEqual(sock.st_uid, uid)
        # Nobody else may connect (the server restricts the socket to its user).
        self.assertEqual(stat.S_IMODE(sock.st_mode) & 0o077, 0,
                         f"socket mode {stat.S_IMODE(sock.st_mode):o}")
        lock = os.lstat(lock_path)
        self.assertTrue(stat.S_ISREG(lock.st_mode))
        self.assertEqual(lock.st_uid, uid)
        self.assertEqual(stat.S_IMODE(lock.st_mode) & 0o022, 0, "others may change the lock")

    def test_without_runtime_directory_the_fallback_is_private(self):
        env = self.no_bus_env()
        del env["XDG_RUNTIME_DIR"]
        tmp = os.path.join(self.session.tmp, "tmp-fallback")
        os.makedirs(tmp)
        env["TMPDIR"] = tmp
        proc = subprocess.Popen([self.session.binary], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.extra.append(proc)
        directory = os.path.join(tmp, f"lumetra-{os.geteuid()}")
        socket_path = os.path.join(directory, INSTANCE_NAME + ".socket")
        wait_for(lambda: os.path.exists(socket_path), timeout=20, what="the fallback socket")
        st = os.lstat(directory)
        self.assertTrue(stat.S_ISDIR(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.lstat(socket_path).st_mode) & 0o077, 0)
        second = subprocess.run([self.session.binary], env=env, timeout=20, capture_output=True)
        self.assertEqual(second.returncode, 0)
        self.assertIsNone(proc.poll())

    def test_presets_never_reach_the_terminal(self):
        s = self.session
        # Plain letters: xdotool types other scripts by remapping a key on the fly, which drops
        # keys when the machine is busy.
        name = "Hidden Hedgehog 7391"
        app = s.start_app()
        main = s.main_window()
        s.click(s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский"), dx=6)
        box = s.find(main, self.atspi.ROLE_COMBO_BOX, "Сохранения")
        edit = s.find(box, self.atspi.ROLE_TEXT) or box
        self.type_into(edit, name)
        save = s.find(main, self.atspi.ROLE_PUSH_BUTTON, "Сохранить")
        wait_for(lambda: save.getState().contains(self.atspi.STATE_ENABLED), what="save enabled")
        s.click(save)
        saved = f"Установки '{name}' сохранены."
        try:
            wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL, saved),
                     what="the saved message")
        except AssertionError:
            s.screenshot("no-saved-message")
            shown = [n.name for a in s.applications() for n in s.descendants(a)
                     if n.getRole() == self.atspi.ROLE_LABEL]
            raise AssertionError(f"labels shown instead: {shown}")
        s.key("Return")
        wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL, saved) is None,
                 what="the message to close")
        settings = s.settings_file()
        self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(settings)).st_mode), 0o700)
        outputs = [s.stop_app(app)]

        # Load it (another letter case), then delete it.
        app = s.start_app()
        main = s.main_window()
        box = s.find(main, self.atspi.ROLE_COMBO_BOX, "Сохранения")
        edit = s.find(box, self.atspi.ROLE_TEXT) or box
        self.type_into(edit, name.lower())
        female = s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский")
        wait_for(lambda: female.getState().contains(self.atspi.STATE_CHECKED),
                 what="the preset to load")
        delete = s.find(main, self.atspi.ROLE_PUSH_BUTTON, "Удалить")
        wait_for(lambda: delete.getState().contains(self.atspi.STATE_ENABLED),
                 what="delete enabled")
        s.click(delete)
        question = f"Вы действительно хотите удалить сохранение '{name}'?"
        wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL, question),
                 what="the question")
        s.key("Return")
        wait_for(lambda: not delete.getState().contains(self.atspi.STATE_ENABLED),
                 what="the preset to be deleted")
        outputs.append(s.stop_app(app))

        with open(settings, "rb") as f:
            stored = f.read()
        # The database keeps text as UTF-16; deleted records are overwritten, not left behind.
        for encoding in ("utf-8", "utf-16-be"):
            self.assertNotIn(name.encode(encoding), stored, "the preset was not deleted")
        for output in outputs:
            for secret in (name, name.lower(), name.upper(), "Hedgehog", "7391"):
                self.assertNotIn(secret.encode(), output, "a preset name reached the terminal")
            for trace in ("LastIndex", "Presets", "Quelvo_Programming.ini", "C53", "C51"):
                self.assertNotIn(trace.encode(), output, "the store reached the terminal")


# Run as the other user: makes the folder, listens where the program's socket would be and, on
# SIGTERM, prints how many connections it got.
SQUATTER = r"""
import os, signal, socket, sys
folder, path = sys.argv[1], sys.argv[2]
os.mkdir(folder)
os.chmod(folder, 0o777)
with open(os.path.join(folder, "org.quelvo.Lumetra.lock"), "w") as f:
    f.write("1\nlumetra\n" + socket.gethostname() + "\n")
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
os.chmod(path, 0o777)
server.listen(64)
server.settimeout(0.2)
count = 0
stop = []
signal.signal(signal.SIGTERM, lambda *a: stop.append(1))
print("ready", flush=True)
while not stop:
    try:
        conn, _ = server.accept()
        count += 1
        conn.close()
    except (socket.timeout, InterruptedError):
        pass
print("connections:", count, flush=True)
"""


if __name__ == "__main__":
    run_tests()
