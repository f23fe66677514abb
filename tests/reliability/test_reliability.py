"""Whole-program reliability checks of the real binary in a private X server.

- many starts at the same moment leave one running copy with one main window;
- a copy killed with SIGKILL does not keep the next start from working at once;
- a second start raises the window above other programs' windows, with a dialog open too;
- empty, garbage and dead locks, a flood of connections, a removed socket file, a copy that
  does not answer and a second local user's folder never leave a start without a window;
- the single-instance socket, its lock and the store are reachable by this user only;
- nothing of a preset reaches the program's terminal while it is saved, loaded and deleted.
"""

import errno
import os
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402

INSTANCE_NAME = "org.quelvo.Lumetra"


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
        one window (or on_top, a dialog of it) is then the top-most and has the keyboard."""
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
            if quiet:
                self.assertEqual(second.stdout + second.stderr, b"")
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
        for _ in range(3):
            first = self.start_raw()
            wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
            wait_for(lambda: os.path.exists(self.runtime(INSTANCE_NAME + ".socket")),
                     what="the instance socket")
            first.send_signal(signal.SIGKILL)
            first.wait(10)
            wait_for(lambda: not self.visible_main_windows(), what="the killed window to go")
            started = time.monotonic()
            nxt = self.start_raw()
            wait_for(lambda: self.visible_main_windows(), timeout=20, what="the next main window")
            # The lock and socket left behind are taken over, not waited for.
            self.assertLess(time.monotonic() - started, 10.0)
            self.assertIsNone(nxt.poll(), "the next start ended instead of running")
            # And it guards in its turn: one more start ends at once.
            third = subprocess.run([self.session.binary], env=self.session.env, timeout=20,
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

    def test_left_locks_do_not_block(self):
        for name, contents in lock_fixtures().items():
            with self.subTest(lock=name):
                self.session.new_profile()
                with open(self.runtime(INSTANCE_NAME + ".lock"), "wb") as f:
                    f.write(contents)
                started = time.monotonic()
                proc = self.start_raw()
                wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
                self.assertLess(time.monotonic() - started, 15.0)
                self.assert_raised_by_second_start()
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
        # The limit most desktops give, against more connections than it allows.
        self.start_raw(descriptor_limit=1024)
        wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        wait_for(lambda: os.path.exists(self.runtime(INSTANCE_NAME + ".socket")),
                 what="the instance socket")
        started = time.monotonic()
        opened, refused = self.flood(1100)
        flood_seconds = time.monotonic() - started
        answered = self.assert_raised_by_second_start()
        print(f"flood: 1100 connections in {flood_seconds:.2f} s ({len(opened)} open, "
              f"{refused} refused); the second start was answered in {answered:.2f} s",
              file=sys.stderr)
        self.assertLess(answered, 10.0)

    def test_removed_socket_file_comes_back(self):
        self.session.start_app()
        path = self.runtime(INSTANCE_NAME + ".socket")
        wait_for(lambda: os.path.exists(path), what="the instance socket")
        os.remove(path)
        started = time.monotonic()
        wait_for(lambda: os.path.exists(path), timeout=5, what="the socket to come back")
        print(f"socket back after {time.monotonic() - started:.2f} s", file=sys.stderr)
        self.assert_raised_by_second_start()

    def test_copy_that_does_not_answer_does_not_silence_later_starts(self):
        first = self.start_raw()
        wait_for(lambda: self.visible_main_windows(), timeout=20, what="the main window")
        first.send_signal(signal.SIGSTOP)
        try:
            later = self.start_raw()
            # A window of its own, and a word on the terminal why.
            wait_for(lambda: len(self.visible_main_windows()) == 2, timeout=30,
                     what="the later start's own window")
            self.assertIsNone(later.poll())
        finally:
            first.send_signal(signal.SIGCONT)
        later.kill()
        output = later.communicate(timeout=10)[0].decode(errors="replace")
        self.assertIn(str(first.pid), output)
        self.assertIn("не ответила", output)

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
        env = dict(self.session.env)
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
        self.session.start_app()
        socket_path = self.runtime(INSTANCE_NAME + ".socket")
        lock_path = self.runtime(INSTANCE_NAME + ".lock")
        wait_for(lambda: os.path.exists(socket_path), what="the instance socket")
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
        env = dict(self.session.env)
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
