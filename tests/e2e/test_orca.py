"""The program with a real screen reader: what Orca says while a user walks it with the keyboard.

Orca writes everything it would speak to its debug log; no speech server or sound device is
needed. It runs with its settings in the test's scratch home.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402

RESULT_TITLE = "Результаты"

# Orca writes its log through a buffer of several kilobytes; the test reads it while Orca runs,
# so the file is opened line-buffered. Orca also refuses to start while any other Orca of the
# same user runs, on any desktop: test runs in parallel (other build trees, other suites) each
# have their own private session bus, so only an Orca on this test's bus counts as another.
# Everything else is Orca as installed.
LAUNCHER = r"""
import builtins, os, sys
script = sys.argv[1]
sys.argv = sys.argv[1:]
log = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        return plain_open(file, mode, buffering=1, encoding="utf-8", errors="replace")
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
command = {"__name__": "orca_command", "__file__": script}
with plain_open(script, encoding="utf-8") as f:
    exec(compile(f.read(), script, "exec"), command)
bus = ("DBUS_SESSION_BUS_ADDRESS=" + os.environ["DBUS_SESSION_BUS_ADDRESS"]).encode()
def on_this_bus(pid):
    try:
        with plain_open(f"/proc/{pid}/environ", "rb") as f:
            return bus in f.read().split(b"\0")
    except OSError:
        return False
any_user_orca = command["otherOrcas"]
command["otherOrcas"] = lambda: [pid for pid in any_user_orca() if on_this_bus(pid)]
sys.exit(command["main"]())
"""

# What Orca logs as it hands over to its event loop.
STARTED = "ORCA: Starting registry"

SPEECH_OUTPUT = "SPEECH OUTPUT: '"
SPOKEN_END = re.compile(r"' ?(?:\{.*)?$")

STATEMENT_COUNT = 27


class OrcaTest(ProgramTestCase):
    def start_orca(self):
        s = self.session
        orca = shutil.which("orca", path=s.env["PATH"])
        if orca is None:
            self.skipTest("orca is not installed")
        prefs = os.path.join(s.env["HOME"], "orca-settings")
        os.makedirs(prefs, exist_ok=True)
        self.log = os.path.join(s.env["HOME"], "orca-debug.log")
        self.output = os.path.join(s.env["HOME"], "orca-output.txt")
        out = open(self.output, "wb")
        proc = subprocess.Popen(
            [sys.executable, "-c", LAUNCHER, orca, "--user-prefs", prefs,
             "--debug-file", self.log],
            env=s.env, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        # Shutting Orca down waits for a speech server that is not there: it is simply stopped.
        # What it said stays beside the screenshots.
        self.addCleanup(self.keep_spoken)
        self.addCleanup(lambda: (proc.kill(), proc.wait(10)))
        # Orca greets before it enters its event loop; the first key waits for the loop, or a
        # slow machine's Orca would meet the window's first focus change half set up.
        wait_for(lambda: proc.poll() is not None or (
                     "Screen reader on." in self.spoken_text() and self.logged(STARTED)),
                 timeout=60, what="Orca to start")
        if proc.poll() is not None:
            self.fail(f"Orca ended with status {proc.returncode}:\n{self.orca_output()}")
        return proc

    def orca_output(self):
        with open(self.output, encoding="utf-8", errors="replace") as f:
            return f.read()

    def keep_spoken(self):
        test = self.id().rsplit(".", 1)[-1]
        with open(os.path.join(self.session.artifacts, f"orca-spoken-{test}.txt"), "w",
                  encoding="utf-8") as f:
            f.write(self.spoken_text() + "\n")
        shutil.copy(self.output, os.path.join(self.session.artifacts, f"orca-output-{test}.txt"))

    def logged(self, line):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return any(line in entry for entry in f)
        except FileNotFoundError:
            return False

    def spoken(self):
        """Every utterance so far; one of several lines (a caption with a line break) is joined
        with spaces."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            return []
        said = []
        i = 0
        while i < len(lines):
            start = lines[i].find(SPEECH_OUTPUT)
            i += 1
            if start == -1:
                continue
            text = lines[i - 1][start + len(SPEECH_OUTPUT):]
            # Continued on the next lines, indented, until one closes the quote.
            while not SPOKEN_END.search(text) and i < len(lines) and lines[i].startswith(" "):
                text += " " + lines[i].strip()
                i += 1
            m = SPOKEN_END.search(text)
            if m:
                said.append(text[:m.start()])
        return said

    def spoken_text(self):
        return "\n".join(self.spoken())

    def wait_spoken(self, phrase, timeout=10, after=0):
        """Waits until Orca has said phrase in an utterance past the first `after` ones."""
        wait_for(lambda: any(phrase in u for u in self.spoken()[after:]), timeout=timeout,
                 what=f"Orca to say {phrase!r}")

    def tab(self, expect):
        said = len(self.spoken())
        self.session.key("Tab")
        self.wait_spoken(expect, after=said)

    def assert_in_order(self, phrases):
        text = self.spoken_text()
        at = 0
        for phrase in phrases:
            found = text.find(phrase, at)
            self.assertNotEqual(found, -1, f"Orca did not say {phrase!r} after position {at}; "
                                f"it said:\n{text[at:at + 2000]}")
            at = found + len(phrase)

    def press_and_hear(self, key, phrase):
        said = len(self.spoken())
        self.session.key(key)
        self.wait_spoken(phrase, after=said)

    def start_with_orca(self):
        s = self.session
        # Orca first, as in a session where the user relies on it: the window's first
        # activation is then always one Orca sees, however fast the window comes up.
        self.start_orca()
        s.start_app()
        main = s.main_window()
        # No window manager here: a click on the bare banner makes the window the active one.
        e = s.extents(main)
        s.xdotool("mousemove", "--sync", e.x + 200, e.y + 20)
        s.xdotool("click", 1)
        self.wait_spoken("Мужской")
        return main

    def test_walk_the_main_window_and_hear_the_result(self):
        s, A = self.session, self.atspi
        started = time.monotonic()
        main = self.start_with_orca()

        # Each slider's value as its caption shows it, once: on arrival and after every move.
        self.tab("Возраст slider")
        self.wait_spoken("20 лет")
        self.press_and_hear("Right", "21 год")
        self.press_and_hear("Left", "20 лет")
        self.tab("Систолическое давление slider")  # body mass is off for a man
        self.wait_spoken("110 мм рт. ст.")
        self.press_and_hear("Right", "120 мм рт. ст.")
        self.press_and_hear("Left", "110 мм рт. ст.")
        self.tab("Диастолическое давление slider")
        self.tab("Задержка дыхания slider")
        self.tab("Время на одной ноге slider")
        # One statement at a time: Orca speaks only where the focus stands once it catches up.
        frame = s.find(main, A.ROLE_PANEL, "Отметьте верные утверждения")
        statements = [c.name for c in frame if c.getRole() == A.ROLE_CHECK_BOX]
        self.assertEqual(len(statements), STATEMENT_COUNT)
        for statement in statements:
            self.tab(f"{statement} check box not checked")
        # The rating: its entry on arrival, and each new one as the arrow keys choose it.
        self.tab("Состояние своего здоровья оцениваю как combo box")
        self.press_and_hear("Down", "плохое")
        self.press_and_hear("Up", "удовлетворительное")
        self.tab("Сохранения: editable combo box")
        self.tab("Рассчитать push button")  # the two preset buttons are off
        self.wait_spoken("Сочетание клавиш: Ctrl+Enter")

        # The keyboard's way to calculate, from wherever the focus is.
        s.key("ctrl+Return")
        self.wait_spoken("Ускоренное старение.")
        result = (s.windows(RESULT_TITLE) or [None])[0]
        self.assertIsNotNone(result)
        s.screenshot("orca-result-window", result)

        self.assert_in_order([
            f"{MAIN_TITLE} frame",
            "Биологические данные panel", "Мужской", "selected radio button",
            "Возраст slider", "20 лет", "21 год", "20 лет",
            "Измерьте следующие показатели panel",
            "Систолическое давление slider", "110 мм рт. ст.",
            "120 мм рт. ст.", "110 мм рт. ст.",
            "Диастолическое давление slider", "80 мм рт. ст.",
            "Задержка дыхания slider", "10 сек",
            "Время на одной ноге slider", "3 сек",
            "Отметьте верные утверждения panel",
            *[f"{statement} check box not checked" for statement in statements],
            "Состояние своего здоровья оцениваю как combo box", "удовлетворительное",
            "плохое", "удовлетворительное",
            "Сохранения panel", "Сохранения: editable combo box",
            "Рассчитать push button", "Сочетание клавиш: Ctrl+Enter",
            "Результаты dialog",
            "Ваш календарный возраст: 20 лет",
            "Ваш полный биологический возраст: 31 год",
            "Ваш биологический возраст: 51 год",
            "Вывод: read only text", "Ускоренное старение.",
        ])
        # Nothing that stands for nothing, and no pressure in tens of mmHg.
        text = self.spoken_text()
        for silent in ("filler", "slider 11.", "slider 8."):
            self.assertNotIn(silent, text)
        # Nor a slider's value as a bare number beside its text.
        spoken = self.spoken()
        for bare in ("20", "21", "110", "120", "80", "10", "3"):
            self.assertNotIn(bare, spoken)
        for slider in ("Возраст", "Систолическое давление", "Диастолическое давление",
                       "Задержка дыхания", "Время на одной ноге"):
            self.assertIn(f"{slider} slider.", spoken)
        # The rating's entry is said once on arrival, not again as a description.
        arrival = text.find("Состояние своего здоровья оцениваю как combo box")
        self.assertEqual(text[arrival:text.find("плохое", arrival)].count("удовлетворительное"), 1)
        self.assertLess(time.monotonic() - started, 70)

    def menu_item(self, downs):
        """Picks the result menu's item downs below its first, which is current as it opens."""
        s = self.session
        s.xdotool("mousemove", "--sync", 2, 2)
        s.key("shift+F10")
        time.sleep(0.4)
        for _ in range(downs):
            s.key("Down")
            time.sleep(0.1)
        s.key("Return")

    def test_read_the_explanation_and_the_history(self):
        s, A = self.session, self.atspi
        main = self.start_with_orca()
        calculate = s.find(main, A.ROLE_PUSH_BUTTON, "Рассчитать")
        action = calculate.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))
        self.wait_spoken("Ускоренное старение.")
        # The assistive tool's press opens the same result as the keyboard does.
        self.assert_in_order([
            "Результаты dialog", "Ваш календарный возраст: 20 лет",
            "Ваш полный биологический возраст: 31 год", "Ваш биологический возраст: 51 год",
            "Вывод: read only text", "Ускоренное старение.",
        ])

        # The explanation, line by line with Down; its table a row at a time.
        s.xdotool("mousemove", "--sync", 2, 2)
        said = len(self.spoken())
        s.key("F1")
        self.wait_spoken("Как получен результат read only text", after=said)
        self.wait_spoken("Формула для мужчин", after=said)
        self.press_and_hear("Down", "Баллы опросника: 3 × 0,72 = 2,16")
        self.press_and_hear("Down", "Систолическое давление: 110 мм рт. ст. × 0,22 = 24,20")
        row = None
        for _ in range(30):
            said = len(self.spoken())
            s.key("Down")
            line = wait_for(lambda: self.spoken()[said:], what="Orca to read the next line")[0]
            if line.startswith("от 9 и меньше 30"):
                row = line
                break
        self.assertIsNotNone(row, "Down never reached the row of this result")
        for cell in ("Ускоренное старение.", "Ваш результат"):
            self.assertIn(cell, row)
        s.key("Escape")
        wait_for(lambda: not s.windows("Как получен результат"), what="the explanation to close")

        # Into the history under a name, then the history: each value with its column's name.
        self.menu_item(downs=4)
        field = wait_for(lambda: s.find(s.windows("История")[0], A.ROLE_TEXT),
                         what="the name field")
        s.type_text("Ivan", into=field)
        s.key("Return")
        self.wait_spoken("Результат добавлен в историю «Ivan».")
        s.key("Return")
        wait_for(lambda: not s.find(s.applications()[0], A.ROLE_ALERT), what="the message")
        said = len(self.spoken())
        self.menu_item(downs=4)  # the added result cannot be added again: its item is passed over
        self.wait_spoken("История: Ivan dialog", after=said)
        # Arriving in the table reads its current row, each value with its column.
        for cell in ("Дата: ", "Календарный возраст: 20 лет", "Биологический возраст: 51,41",
                     "Должный биологический возраст: 31,18", "Вывод: Ускоренное старение."):
            self.wait_spoken(cell, after=said)
        # Along the row, each cell's column is named once, before its value.
        said = len(self.spoken())
        s.key("Right")
        self.wait_spoken("20 лет", after=said)
        cell = "\n".join(self.spoken()[said:])
        self.assertEqual(cell.count("Календарный возраст"), 1, cell)
        s.screenshot("orca-history-window", s.windows("История: Ivan")[0])


if __name__ == "__main__":
    run_tests()
