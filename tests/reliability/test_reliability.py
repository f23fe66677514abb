"""Whole-program reliability checks of the real binary in a private X server.

- many starts at the same moment leave one running copy with one main window;
- a copy killed with SIGKILL does not keep the next start from working at once;
- the single-instance socket, its lock and the store are reachable by this user only;
- nothing of a preset reaches the program's terminal while it is saved, loaded and deleted.
"""

import os
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402

INSTANCE_NAME = "org.quelvo.Lumetra"


class ReliabilityTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.extra = []

    def tearDown(self):
        for proc in self.extra:
            if proc.poll() is None:
                proc.kill()
            proc.wait(10)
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

    def start_raw(self):
        proc = subprocess.Popen([self.session.binary], env=self.session.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.extra.append(proc)
        return proc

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


if __name__ == "__main__":
    run_tests()
