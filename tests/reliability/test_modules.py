"""Whole-program checks of how the program loads its windows' module from a copy of the
program in a folder of the test's own, with no display needed for what is refused:

- a module, its folder or a folder above it that another user could change (group or others
  may write, another owner) is refused with a Russian message and status 1; sticky is fine;
- a module cut short (0 B … 1 MiB) is named as damaged, status 1, never a signal;
- without /proc nothing is loaded, and the message names the module from "/";
- another user swapping a folder above the module with their own over and over never gets
  their code run (their module ends the process with status 42).
"""

import argparse
import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED_STATUS = 77
FOREIGN_STATUS = 42
RENAME_EXCHANGE = 2
ACCEPTED = "accepted"


def nobody():
    try:
        entry = pwd.getpwnam("nobody")
        return entry.pw_uid, entry.pw_gid
    except KeyError:
        return 65534, 65534


class ModuleLoadingTest(unittest.TestCase):
    binary = modules = foreign = None

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lumetra-modules-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k in ("PATH", "LANG", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}
        self.env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                         "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
                         "QT_QPA_PLATFORM": "offscreen", "LANG": "C.UTF-8",
                         "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "none")})

    def tearDown(self):
        for root, dirs, _ in os.walk(self.tmp):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def install(self, top):
        """A copy of the program and its modules under top, laid out as built; the program."""
        relative = os.path.relpath(self.modules, os.path.dirname(self.binary))
        program = os.path.join(top, "bin", "lumetra")
        folder = os.path.normpath(os.path.join(top, "bin", relative))
        os.makedirs(os.path.dirname(program), exist_ok=True)
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(self.binary, program)
        for name in os.listdir(self.modules):
            if name.endswith(".so"):
                shutil.copy2(os.path.join(self.modules, name), os.path.join(folder, name))
        return program, os.path.join(folder, "windows.so")

    def start(self, program, wait=1.5, prefix=(), cwd=None):
        """How a start ended: (status or ACCEPTED when the windows were running, its words)."""
        proc = subprocess.Popen([*prefix, program], env=self.env, cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=wait)
            return proc.returncode, (out + err).decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            return ACCEPTED, (out + err).decode("utf-8", "replace")

    def assert_refused(self, status, said, *words):
        self.assertEqual(status, 1, said)
        self.assertIn("окон программы", said)
        self.assertIn("Переустановите программу", said)
        for word in words:
            self.assertIn(word, said)

    def test_modes_and_owners_of_the_module_and_its_folders(self):
        root = os.geteuid() == 0
        cases = [
            # (name, what is changed, its mode or "nobody", refused)
            ("module 0755", "module", 0o755, False),
            ("module 0775, its group may write", "module", 0o775, True),
            ("module 0666", "module", 0o666, True),
            ("module of another user", "module", "nobody", True),
            ("modules folder 0775", "folder", 0o775, True),
            ("modules folder 0777", "folder", 0o777, True),
            ("modules folder of another user", "folder", "nobody", True),
            ("folder above 0770", "above", 0o770, True),
            ("folder above 1777, sticky", "above", 0o1777, False),
        ]
        for name, what, mode, refused in cases:
            with self.subTest(name):
                if mode == "nobody" and not root:
                    continue  # only root can give a file away
                top = os.path.join(self.tmp, name.replace(" ", "-").replace(",", ""))
                program, module = self.install(top)
                target = {"module": module, "folder": os.path.dirname(module),
                          "above": os.path.dirname(os.path.dirname(os.path.dirname(module)))}[what]
                if mode == "nobody":
                    os.chown(target, *nobody())
                else:
                    os.chmod(target, mode)
                status, said = self.start(program)
                if refused:
                    self.assert_refused(status, said, "могут изменить другие пользователи")
                else:
                    self.assertEqual(status, ACCEPTED, said)
                    self.assertNotIn("модуль", said)

    def test_a_module_cut_short_is_named_never_a_signal(self):
        program, module = self.install(os.path.join(self.tmp, "cut"))
        whole = open(module, "rb").read()
        self.assertGreater(len(whole), 1 << 20)
        for length in (0, 64, 1000, 4096, 1 << 20):
            with self.subTest(length=length):
                with open(module, "wb") as f:
                    f.write(whole[:length])
                status, said = self.start(program, wait=10)
                self.assert_refused(status, said, "поврежден")

    def test_without_proc_nothing_is_loaded_and_the_path_is_absolute(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to take /proc away")
        program, module = self.install(os.path.join(self.tmp, "no-proc"))
        # Started by a relative name, from its own folder, with an empty /proc.
        prefix = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                  'mount -t tmpfs none /proc && exec "$0"']
        status, said = self.start("./lumetra", wait=10, prefix=prefix,
                                  cwd=os.path.dirname(program))
        if "mount" in said and status != 1:
            self.skipTest("this machine does not let /proc be hidden: " + said)
        self.assert_refused(status, said, "/proc", "«" + os.path.realpath(module) + "»")

    def test_a_swapped_folder_never_runs_foreign_code(self):
        # A folder above the modules that another user may write; theirs beside ours.
        open_folder = os.path.join(self.tmp, "open")
        program, module = self.install(open_folder)
        ours = os.path.join(open_folder, os.path.relpath(module, open_folder).split(os.sep)[0])
        theirs = os.path.join(open_folder, "theirs")
        shutil.copytree(ours, theirs)
        for root, _, files in os.walk(theirs):
            for name in files:
                shutil.copy2(self.foreign, os.path.join(root, name))
        os.chmod(open_folder, 0o777)

        def swap():
            if os.geteuid() == 0:
                uid, gid = nobody()
                os.setgid(gid)
                os.setuid(uid)

        libc = ctypes.CDLL(None, use_errno=True)
        code = ("import ctypes\nlibc = ctypes.CDLL(None)\n"
                f"a, b = {os.fsencode(ours)!r}, {os.fsencode(theirs)!r}\n"
                f"while True: libc.renameat2(-100, a, -100, b, {RENAME_EXCHANGE})\n")
        self.assertTrue(hasattr(libc, "renameat2"))
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        swapper = subprocess.Popen([python, "-c", code], preexec_fn=swap)
        ends = {}
        try:
            time.sleep(0.2)
            for _ in range(30):
                status, said = self.start(program, wait=5)
                ends[status] = ends.get(status, 0) + 1
                self.assertNotEqual(status, FOREIGN_STATUS, "their code ran: " + said)
                self.assert_refused(status, said, "могут изменить другие пользователи")
        finally:
            swapper.send_signal(signal.SIGKILL)
            swapper.wait()
        self.assertEqual(ends, {1: 30})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--modules", required=True)
    parser.add_argument("--foreign", required=True)
    args, rest = parser.parse_known_args()
    ModuleLoadingTest.binary = os.path.abspath(args.binary)
    ModuleLoadingTest.modules = os.path.abspath(args.modules)
    ModuleLoadingTest.foreign = os.path.abspath(args.foreign)
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if result.skipped else 0)


if __name__ == "__main__":
    main()
