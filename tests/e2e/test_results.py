"""End-to-end: the result window's menu, its history and its PDF, driven like a user does."""

import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import ProgramTestCase, run_tests, wait_for  # noqa: E402

RESULT_TITLE = "Результаты"


class FocusWatcher:
    """What took the keyboard focus, as the accessibility bus announces it to screen readers.

    Popup menus are not children of the application in the tree; a screen reader learns of
    their items from these announcements, and so does the test.
    """

    def __init__(self, atspi):
        from gi.repository import GLib
        self.atspi = atspi
        self.context = GLib.MainContext.default()
        self.events = []
        atspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1:
            try:
                self.events.append((event.source.getRole(), event.source.name))
            except Exception:  # gone already
                pass

    def pump(self):
        while self.context.iteration(False):
            pass

    def next_focus(self, since, what):
        def arrived():
            self.pump()
            return self.events[since] if len(self.events) > since else None
        return wait_for(arrived, timeout=5, interval=0.05, what=what)


class ResultMenuTest(ProgramTestCase):
    # helpers ---------------------------------------------------------------------------------
    def app(self):
        return self.session.applications()[0]

    def window(self, title):
        s = self.session
        return wait_for(lambda: (s.windows(title) or [None])[0], what=f"the window {title!r}")

    def gone(self, title):
        wait_for(lambda: not self.session.windows(title), what=f"{title!r} to close")

    def button(self, root, name):
        node = self.session.find(root, self.atspi.ROLE_PUSH_BUTTON, name)
        self.assertIsNotNone(node, f"no button {name!r}")
        return node

    def open_result(self):
        s = self.session
        s.click(self.button(s.main_window(), "Рассчитать"))
        result = self.window(RESULT_TITLE)
        wait_for(lambda: s.find(result, self.atspi.ROLE_TEXT), what="the verdict box")
        return result

    def choose(self, result, name, how):
        """Opens the result window's menu by right click or a key, walks its items with the
        arrow key as announced to screen readers, and picks the named one."""
        s = self.session
        watcher = self.watcher
        watcher.pump()
        opened = len(watcher.events)
        if how == "right click":
            # On the window itself, left of the first caption and below the banner.
            s.click(result, button=3, dx=8, dy=60)
            # Off the menu, so that only the keyboard moves through it.
            e = s.extents(result)
            s.xdotool("mousemove", "--sync", e.x + 2, e.y + 2)
        else:
            # The pointer out of the way of a menu opening at the text cursor.
            s.xdotool("mousemove", "--sync", 5, 5)
            s.key(how)
        # The first item is current as the menu opens.
        role, first = watcher.next_focus(opened, "the menu's first item")
        self.assertEqual(role, self.atspi.ROLE_MENU_ITEM, (role, first))
        first = first.split("\t")[0]
        if first == name:
            s.key("Return")
            return []
        seen = [first]
        for _ in range(8):
            since = len(watcher.events)
            s.key("Down")
            try:
                role, item = watcher.next_focus(since, "a menu item to take the focus")
            except AssertionError:
                s.screenshot("menu-failed")
                self.fail(f"the focus stopped after {seen} on the way to {name!r}")
            self.assertEqual(role, self.atspi.ROLE_MENU_ITEM, (role, item))
            item = item.split("\t")[0]  # the shortcut follows a tab, as in Qt's own menus
            if item == name:
                s.key("Return")
                return seen
            seen.append(item)
        s.screenshot("menu-failed")
        self.fail(f"no enabled menu item {name!r} among {seen}")

    def answer_name(self, name):
        s = self.session
        dialog = self.window("История")
        field = wait_for(lambda: s.find(dialog, self.atspi.ROLE_TEXT), what="the name field")
        if s.text_of(field) != name:
            s.click(field)
            s.key("ctrl+a", "BackSpace")
            s.type_text(name, into=field)
        s.key("Return")
        self.gone("История")

    def confirm_added(self, name):
        s = self.session
        text = f"Результат добавлен в историю «{name}»."
        wait_for(lambda: s.find(self.app(), self.atspi.ROLE_LABEL, text), what="the confirmation")
        s.key("Return")
        wait_for(lambda: s.find(self.app(), self.atspi.ROLE_LABEL, text) is None,
                 what="the confirmation to close")

    def close_result(self, result):
        self.session.click(self.button(result, "Закрыть"))
        self.gone(RESULT_TITLE)

    # tests -----------------------------------------------------------------------------------
    def setUp(self):
        super().setUp()
        if getattr(ResultMenuTest, "watcher", None) is None:
            ResultMenuTest.watcher = FocusWatcher(self.atspi)

    def test_history_twice_and_pdf(self):
        s = self.session
        s.start_app()

        # First result: by right click; the history asks for a name.
        result = self.open_result()
        self.choose(result, "Добавить в историю", "right click")
        self.answer_name("Ivan")
        self.confirm_added("Ivan")
        self.close_result(result)

        # Second result, for a woman: by the Menu key; the name is offered again.
        main = s.main_window()
        female = s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский")
        s.click(female, dx=6)
        wait_for(lambda: female.getState().contains(self.atspi.STATE_CHECKED), what="female")
        result = self.open_result()
        self.choose(result, "Добавить в историю", "Menu")
        self.answer_name("Ivan")
        self.confirm_added("Ivan")

        # The history of that name: two entries, newest first, read over the accessibility bus.
        self.choose(result, "История…", "shift+F10")
        history = self.window("История: Ivan")
        table = wait_for(lambda: s.find(history, self.atspi.ROLE_TABLE, "Записи истории"),
                         what="the history table")
        grid = table.queryTable()

        def read_rows():
            return [[grid.getAccessibleAt(r, c).name for c in range(grid.nColumns)]
                    for r in range(grid.nRows)]
        rows = wait_for(lambda: read_rows() if grid.nRows == 2 else None, what="two entries")
        headers = [grid.getColumnHeader(c).name for c in range(grid.nColumns)]
        self.assertEqual(headers, ["Дата", "Календарный возраст", "Биологический возраст",
                                   "Должный биологический возраст", "Вывод"])
        self.assertEqual(len(rows), 2, rows)
        # Each cell is named with its column, so that a screen reader reading a row says what
        # each figure is.
        def named(values):
            return [f"{h}: {v}" for h, v in zip(headers[1:], values)]
        self.assertTrue(rows[0][0].startswith("Дата: "), rows[0][0])
        self.assertEqual(rows[0][1:], named(["20 лет", "29,07", "28,92",
                                             "Соответствие биологического возраста календарному."]))
        self.assertEqual(rows[1][1:], named(["20 лет", "51,41", "31,18", "Ускоренное старение."]))
        chart = s.find(history, name="График биологического возраста")
        self.assertIsNotNone(chart, "no chart")
        self.assertTrue(chart.description.startswith("Записей: 2"), chart.description)
        s.screenshot("history-window", history)
        s.click(self.button(history, "Закрыть"))
        self.gone("История: Ivan")

        # How the result came about, by F1: the figures read as text, Escape closes it.
        s.xdotool("mousemove", "--sync", 5, 5)
        s.key("F1")
        explanation = self.window("Как получен результат")
        text = wait_for(lambda: s.find(explanation, name="Как получен результат",
                                       predicate=lambda n: n.getRole() != self.atspi.ROLE_DIALOG),
                        what="the explanation text")
        content = s.text_of(text)
        for line in ("Формула для женщин", "Масса тела: 65 кг × 0,25 = 16,25",
                     "Биологический возраст = 2,10 + 12,60 − 1,46 + 16,25 − 0,42 = 29,07",
                     "Ваш результат"):
            self.assertIn(line, content)
        s.screenshot("explanation-window", explanation)
        s.key("Escape")
        self.gone("Как получен результат")

        # A PDF through the save dialog, by Ctrl+S.
        target = os.path.join(s.tmp, "result.pdf")
        s.key("ctrl+s")
        dialog = self.window("Сохранить в PDF")
        focused = self.atspi.STATE_FOCUSED
        field = wait_for(lambda: s.find(dialog, self.atspi.ROLE_TEXT,
                                        predicate=lambda n: n.getState().contains(focused)),
                         what="the file name field")
        s.key("ctrl+a", "BackSpace")
        s.type_text(target, into=field)
        s.key("Return")
        self.gone("Сохранить в PDF")
        wait_for(lambda: os.path.exists(target), what="the PDF")
        text = subprocess.run(["pdftotext", target, "-"], capture_output=True, text=True,
                              check=True).stdout
        for age_text in ("20 лет", "28 лет", "29 лет",
                         "Соответствие биологического возраста календарному."):
            self.assertIn(age_text, text)
        shutil.copy(target, os.path.join(s.artifacts, "result.pdf"))
        s.screenshot("result-window-after-menu", result)
        self.close_result(result)

    def test_without_the_history_and_print_module(self):
        """Installed without its history and print module: those two items are off, the rest
        of the menu works, and the program goes on."""
        s = self.session
        # The program and its windows' module laid out as built, the other module left out.
        built = glob.glob(os.path.join(os.path.dirname(s.binary), "..", "**", "modules",
                                       "windows.so"), recursive=True)
        self.assertEqual(len(built), 1, built)
        relative = os.path.relpath(os.path.dirname(built[0]), os.path.dirname(s.binary))
        bare = os.path.join(s.tmp, "without-module", "bin")
        os.makedirs(bare)
        os.makedirs(os.path.normpath(os.path.join(bare, relative)), exist_ok=True)
        shutil.copy2(s.binary, bare)
        shutil.copy2(built[0], os.path.normpath(os.path.join(bare, relative)))
        full = s.binary
        s.binary = os.path.join(bare, os.path.basename(full))
        try:
            s.start_app()
            result = self.open_result()
            # The whole menu, walked by the keyboard: print and history are not offered.
            s.xdotool("mousemove", "--sync", 5, 5)
            since = len(self.watcher.events)
            s.key("shift+F10")
            # The first item is current as the menu opens.
            _, first = self.watcher.next_focus(since, "the menu's first item")
            offered = [first.split("\t")[0]]
            for _ in range(12):
                since = len(self.watcher.events)
                s.key("Down")
                _, item = self.watcher.next_focus(since, "a menu item")
                item = item.split("\t")[0]
                if item in offered:
                    break
                offered.append(item)
            s.screenshot("menu-without-module", result)
            s.key("Escape")
            for item in ("Как получен результат…", "Копировать результат", "Сохранить в PDF…",
                         "Добавить в историю"):
                self.assertIn(item, offered)
            self.assertNotIn("Печать…", offered)
            self.assertNotIn("История…", offered)
            # Its shortcut opens nothing.
            s.key("ctrl+p")
            time.sleep(0.5)
            self.assertEqual(s.windows("Печать"), [])
            # A PDF is still saved.
            target = os.path.join(s.tmp, "without-module.pdf")
            s.key("ctrl+s")
            dialog = self.window("Сохранить в PDF")
            focused = self.atspi.STATE_FOCUSED
            field = wait_for(lambda: s.find(dialog, self.atspi.ROLE_TEXT,
                                            predicate=lambda n: n.getState().contains(focused)),
                             what="the file name field")
            s.key("ctrl+a", "BackSpace")
            s.type_text(target, into=field)
            s.key("Return")
            self.gone("Сохранить в PDF")
            wait_for(lambda: os.path.exists(target), what="the PDF")
            self.close_result(result)
            self.assertIsNotNone(s.main_window())
        finally:
            s.binary = full


if __name__ == "__main__":
    run_tests()
