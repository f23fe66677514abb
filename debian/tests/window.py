"""Starts /usr/bin/lumetra and waits for its main window on the accessibility bus."""
import os
import subprocess
import sys
import tempfile
import time

TITLE = "Расчет биологического возраста"


def wait_for(check, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"no {what} within {seconds} s")


home = tempfile.mkdtemp(prefix="lumetra-", dir=os.environ.get("AUTOPKGTEST_TMP"))
runtime = os.path.join(home, "runtime")
os.mkdir(runtime, 0o700)
os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                  XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime)

bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
wait_for(lambda: subprocess.run(
    ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
    capture_output=True, text=True).stdout.strip().endswith("true"), 30, "accessibility bus")

import pyatspi  # noqa: E402 - it binds to the buses it finds when first imported

env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
program = subprocess.Popen(["/usr/bin/lumetra"], env=env)
try:
    def window():
        if program.poll() is not None:
            sys.exit(f"the program ended with status {program.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "lumetra":
                continue
            for win in app:
                if win is not None and win.name == TITLE:
                    return win
        return None

    win = wait_for(window, 60, f"window \"{TITLE}\"")
    print(f"found {win.getRoleName()} \"{win.name}\" with {win.childCount} children")
finally:
    program.terminate()
    program.wait(timeout=30)
    bus.terminate()
    bus.wait(timeout=30)
