"""The program in a Wayland session without XWayland: Debian's Weston, headless, is the only
display there is. The window must open on it, and a second start must end and leave that one
window, as under X11.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import (MAIN_TITLE, E2EError, ProgramTestCase, Session, run_tests,  # noqa: E402
                        wait_for)

SOCKET = "wayland-lumetra"


class WaylandSession(Session):
    """The session with a headless Weston in place of the X server, and no X server at all."""

    def _start_x(self):
        runtime = os.path.join(self.tmp, "weston-runtime")
        os.makedirs(runtime, mode=0o700)
        self.weston_log = os.path.join(self.tmp, "weston.log")
        with open(self.weston_log, "wb") as log:
            weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={SOCKET}",
                 "--idle-time=0"],
                env={"PATH": self.env["PATH"], "XDG_RUNTIME_DIR": runtime, "HOME": self.tmp},
                stdout=log, stderr=log)
        self.procs.append(weston)
        display = os.path.join(runtime, SOCKET)

        # Ending is an answer too: wait_for would take an exception for "not yet".
        wait_for(lambda: weston.poll() is not None or os.path.exists(display), timeout=20,
                 what="weston's socket")
        if weston.poll() is not None:
            raise E2EError(f"weston ended ({weston.returncode}): {self.read_weston_log()}")
        # A path, not a name: every profile of the session has a runtime directory of its own.
        self.env["WAYLAND_DISPLAY"] = display
        self.env["XDG_SESSION_TYPE"] = "wayland"
        # As a desktop starts programs: the toolkit picks its platform by itself.
        del self.env["QT_QPA_PLATFORM"]
        self.env.pop("DISPLAY", None)

    def read_weston_log(self):
        with open(self.weston_log, "rb") as f:
            return f.read().decode(errors="replace")


def app_log(proc):
    with open(proc.log_path, "rb") as f:
        return f.read().decode(errors="replace")


class WaylandTest(ProgramTestCase):
    session_class = WaylandSession

    def start_and_wait_for_window(self):
        s = self.session
        proc = s.start_app(wait=False)

        def shown():
            if proc.poll() is not None:
                return "ended"
            main = s.main_window()
            return main if main and main.getState().contains(self.atspi.STATE_SHOWING) else None
        main = wait_for(shown, timeout=30, what="the main window to be shown")
        if main == "ended":
            self.fail(f"the program ended ({proc.returncode}): {app_log(proc)}")
        return proc, main

    def test_window_opens_and_a_second_start_ends(self):
        s = self.session
        first, main = self.start_and_wait_for_window()
        # Drawn through the toolkit's Wayland platform: there is no X server to fall back on.
        with open(f"/proc/{first.pid}/maps") as f:
            self.assertIn("libQt6WaylandClient", f.read())
        self.assertEqual(main.name, MAIN_TITLE)

        second = subprocess.run([s.binary], env=s.env, timeout=30, capture_output=True)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        time.sleep(1.0)  # a second window would have had the time to appear
        self.assertIsNone(first.poll(), f"the first copy ended: {app_log(first)}")
        self.assertEqual(len(s.applications()), 1, "more than one copy runs")
        self.assertEqual(len(s.windows(MAIN_TITLE)), 1, "a second main window")


if __name__ == "__main__":
    run_tests()
