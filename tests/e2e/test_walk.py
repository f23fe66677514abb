"""Everything the program does, by keyboard alone, heard through Orca.

One walk with the pointer away from every window: presets saved, chosen, loaded and deleted,
About and its links, the calculation, every item of the result menu, the history's export and
delete, and every window closed again. Each step checks what Orca said for it (its debug log)
and which window has the X server's keyboard focus afterwards. It runs once without a window
manager (nothing but the program hands the focus around) and once under openbox.
"""

import os
import shutil
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import MAIN_TITLE, E2EError, run_tests, wait_for  # noqa: E402
from test_orca import OrcaTest  # noqa: E402

RESULT_TITLE = "Результаты"
ABOUT_TITLE = "О программе"
EXPLANATION_TITLE = "Как получен результат"
NAME_TITLE = "История"
MESSAGE_TITLE = "Биологический возраст"
PDF_TITLE = "Сохранить в PDF"
CSV_TITLE = "Экспорт в CSV"
PRINT_TITLE = "Печать"
WINDOW_MANAGER = "openbox"

# What the link opener is: a recorder of the addresses it is given, first in PATH, so that
# nothing real opens.
RECORDER = """#!/bin/sh
printf '%s\\n' "$@" >> '{record}'
"""


class KeyboardWalkTest(OrcaTest):
    # helpers ---------------------------------------------------------------------------------
    def app(self):
        return self.session.applications()[0]

    def focused(self):
        """The object with the keyboard; a box's typing field rather than the box."""
        A = self.atspi
        found = [n for n in self.session.descendants(self.app())
                 if n.getState().contains(A.STATE_FOCUSED)
                 and n.getRole() not in (A.ROLE_FRAME, A.ROLE_DIALOG, A.ROLE_WINDOW)]
        fields = [n for n in found if n.getRole() == A.ROLE_TEXT]
        return (fields or found or [None])[0]

    def window_id(self, title):
        return wait_for(lambda: (self.session.window_ids(title) or [None])[0],
                        what=f"the window {title!r}")

    def gone(self, title):
        wait_for(lambda: not self.session.window_ids(title), what=f"{title!r} to close")

    def assert_focus_in(self, title, after):
        s = self.session
        wid = self.window_id(title)
        try:
            wait_for(lambda: s.focused_window() == wid, timeout=5,
                     what=f"the keyboard in {title!r} after {after}")
        except E2EError:
            s.screenshot(f"walk-focus-lost-{self.mode}")
            raise

    def step(self, keys, heard, focus, what, unheard=()):
        """Sends keys; Orca says each of heard (in that order), the keyboard is in focus."""
        said = len(self.spoken())
        self.session.key(*keys)
        for phrase in heard:
            self.wait_spoken(phrase, after=said)
        self.assert_in_order_since(said, heard, what)
        if focus:
            self.assert_focus_in(focus, what)
        text = "\n".join(self.spoken()[said:])
        for phrase in unheard:
            self.assertNotIn(phrase, text, f"Orca said {phrase!r} for {what}")
        return said

    def assert_in_order_since(self, said, phrases, what):
        text = "\n".join(self.spoken()[said:])
        at = 0
        for phrase in phrases:
            found = text.find(phrase, at)
            self.assertNotEqual(found, -1, f"{what}: Orca did not say {phrase!r} in order; it "
                                f"said:\n{text}")
            at = found + len(phrase)

    def tab_to(self, predicate, key, what):
        for _ in range(12):
            node = self.focused()
            if node is not None and predicate(node):
                return node
            self.session.key(key)
            time.sleep(0.25)
        self.fail(f"{key} never reached {what}")

    def menu_item(self, item, heard, focus, what):
        """Opens the result menu, whose first item is current at once, and goes down to item
        as Orca names each one."""
        said = self.step(["shift+F10"], ["Как получен результат…"], None, "opening the menu")
        for _ in range(8):
            if any(u.startswith(item) for u in self.spoken()[said:][-1:]):
                return self.step(["Return"], heard, focus, what)
            said = len(self.spoken())
            self.session.key("Down")
            wait_for(lambda: self.spoken()[said:], what="Orca to name the next item")
        self.fail(f"Down never reached {item!r}")

    def type_into_focused_field(self, text):
        s = self.session
        def field_focused():
            node = self.focused()
            return node if node is not None and node.getRole() == self.atspi.ROLE_TEXT else None
        field = wait_for(field_focused, what="a focused field")
        s.key("ctrl+a", "BackSpace")
        s.type_text(text, into=field)

    def orca_caught_up(self):
        """Waits until Orca's log has stood still for a moment: it has handled every event so
        far. Typing into a file dialog floods it, and while it works through a flood it drops a
        description change of anything but the object it last knew focused."""
        last = [-1, time.monotonic()]

        def still():
            size = os.path.getsize(self.log)
            if size != last[0]:
                last[:] = [size, time.monotonic()]
                return False
            return time.monotonic() - last[1] > 0.4
        wait_for(still, timeout=20, interval=0.05, what="Orca to catch up")

    def opened(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    # the walk --------------------------------------------------------------------------------
    def walk(self):
        s, A = self.session, self.atspi
        started = time.monotonic()
        bin_dir = os.path.join(s.tmp, f"opener-{self.mode}")
        os.makedirs(bin_dir, exist_ok=True)
        self.record = os.path.join(bin_dir, "opened.txt")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(RECORDER.format(record=self.record))
        os.chmod(opener, stat.S_IRWXU)
        s.env["PATH"] = bin_dir + os.pathsep + s.env["PATH"]
        self.addCleanup(lambda: s.env.update(PATH=s.env["PATH"].split(os.pathsep, 1)[1]))
        s.xdotool("mousemove", "--sync", 2, 2)
        documents = os.path.join(s.env["HOME"], "Documents")
        os.makedirs(documents)

        # The window takes the keyboard by itself: no click.
        self.start_orca()
        self.addCleanup(lambda: shutil.copy(self.log, os.path.join(
            s.artifacts, f"orca-debug-{self.mode}.log")) if os.path.exists(self.log) else None)
        s.start_app()
        self.wait_spoken("Мужской")
        self.assert_focus_in(MAIN_TITLE, "the start")
        main = s.main_window()

        # A slider: its value once, with its unit.
        self.tab("Возраст slider")
        self.step(["Right"], ["21 год"], MAIN_TITLE, "moving the age")

        # Two presets saved with Ctrl+S from the preset box, each confirmed.
        def field_focused(node):
            return node.getRole() == A.ROLE_TEXT and node.name == "Сохранения"
        self.tab_to(field_focused, "shift+Tab", "the preset box")
        self.type_into_focused_field("Ivan")
        self.step(["ctrl+s"], ["Установки 'Ivan' сохранены."], MESSAGE_TITLE, "saving Ivan")
        self.step(["Return"], [f"{MAIN_TITLE} frame", "Сохранения"], MAIN_TITLE,
                  "the saved message")
        self.tab_to(lambda n: n.getRole() == A.ROLE_SLIDER and n.name == "Возраст", "Tab",
                    "the age")
        self.step(["Left"], ["20 лет"], MAIN_TITLE, "moving the age back")
        self.tab_to(field_focused, "shift+Tab", "the preset box")
        self.type_into_focused_field("Petr")
        self.step(["ctrl+s"], ["Установки 'Petr' сохранены."], MESSAGE_TITLE, "saving Petr")
        self.step(["Return"], [f"{MAIN_TITLE} frame", "Сохранения"], MAIN_TITLE,
                  "the saved message")

        # Up and Down in the closed list: each entry heard every time, and loaded.
        age = s.find(main, A.ROLE_SLIDER, "Возраст")
        for key, name, years in (("Up", "Ivan", "21 год"), ("Down", "Petr", "20 лет"),
                                 ("Up", "Ivan", "21 год"), ("Down", "Petr", "20 лет"),
                                 ("Up", "Ivan", "21 год")):
            self.step([key], [name], MAIN_TITLE, f"choosing {name} with {key}")
            wait_for(lambda: age.description == years, what=f"{name}'s age loaded")

        # Shift+Delete asks about the chosen preset: No keeps it, Yes deletes it.
        question = "Вы действительно хотите удалить сохранение 'Ivan'?"
        self.step(["shift+Delete"], [question], MESSAGE_TITLE, "asking to delete")
        self.step(["Escape"], [f"{MAIN_TITLE} frame", "Сохранения"], MAIN_TITLE, "keeping Ivan")
        self.step(["shift+Delete"], [question], MESSAGE_TITLE, "asking again")
        self.step(["Return"], [f"{MAIN_TITLE} frame", "Сохранения"], MAIN_TITLE, "deleting Ivan")
        # Gone: the name the box still shows is no preset to delete any more.
        delete = s.find(main, A.ROLE_PUSH_BUTTON, "Удалить")
        wait_for(lambda: not delete.getState().contains(A.STATE_ENABLED), what="Ivan to go")

        # About from the keyboard, spoken whole; its links by their keys; closed with Ctrl+W.
        self.step(["F1"], ["О программе dialog", "Версия: ", "Quelvo Programming",
                           "Электронный ящик автора: ", "Сайт автора: "], ABOUT_TITLE,
                  "opening About")
        self.step(["ctrl+e"], [], ABOUT_TITLE, "the e-mail link")
        wait_for(lambda: any(a.startswith("mailto:") and "@" in a for a in self.opened()),
                 what="the e-mail address to be opened")
        self.step(["ctrl+l"], [], ABOUT_TITLE, "the site link")
        wait_for(lambda: any(a.startswith("http://") for a in self.opened()),
                 what="the site to be opened")
        self.step(["ctrl+w"], [f"{MAIN_TITLE} frame"], MAIN_TITLE, "closing About")
        self.gone(ABOUT_TITLE)

        # The result; each item of its menu; the explanation, closed with Ctrl+W.
        self.step(["ctrl+Return"], ["Результаты dialog", "Ускоренное старение."], RESULT_TITLE,
                  "calculating")
        self.menu_item("Как получен результат…", ["Как получен результат read only text"],
                       EXPLANATION_TITLE, "the explanation")
        self.step(["ctrl+w"], ["Результаты dialog"], RESULT_TITLE, "closing the explanation")
        self.gone(EXPLANATION_TITLE)
        self.menu_item("Копировать результат", ["Результат скопирован"], RESULT_TITLE,
                       "copying the result")

        # Printing: the print dialog, cancelled.
        self.menu_item("Печать…", ["Печать dialog"], PRINT_TITLE, "printing")
        self.step(["Escape"], ["Результаты dialog"], RESULT_TITLE, "cancelling the print")

        # Saved files go where the dialogs begin, the (empty) documents folder: a name typed
        # there, as a user would, does not have the dialog list a crowded folder on the way.
        pdf = os.path.join(documents, f"walk-{self.mode}.pdf")
        self.menu_item("Сохранить в PDF…", [], PDF_TITLE, "asking where the PDF goes")
        self.type_into_focused_field(os.path.basename(pdf))
        self.orca_caught_up()
        self.step(["Return"], [f"Сохранено: walk-{self.mode}.pdf"], RESULT_TITLE,
                  "saving the PDF")
        self.assertTrue(os.path.exists(pdf))

        # Into the history: the name question heard as its dialog opens.
        name_question = "Под каким именем сохранить результат в истории?"
        self.menu_item("Добавить в историю", [f"{NAME_TITLE} dialog", name_question], NAME_TITLE,
                       "asking the history's name")
        self.type_into_focused_field("Anna")
        self.step(["Return"], ["Результат добавлен в историю «Anna»."], MESSAGE_TITLE,
                  "adding to the history")
        self.step(["Return"], ["Результаты dialog"], RESULT_TITLE, "the added message")

        # The history: its row read on arrival, a column's name once, both series summed up.
        history_title = "История: Anna"
        self.menu_item("История…", [f"{history_title} dialog", "Дата: ",
                                    "Календарный возраст: 21 год", "Вывод: Ускоренное старение."],
                       history_title, "opening the history")
        said = self.step(["Right"], ["Календарный возраст"], history_title, "moving right")
        cell = "\n".join(self.spoken()[said:])
        self.assertEqual(cell.count("Календарный возраст"), 1, cell)
        window = s.windows(history_title)[0]
        chart = s.find(window, predicate=lambda n: n.name == "График биологического возраста")
        self.assertIn("Биологический возраст от", chart.description)
        self.assertIn("должный биологический возраст от", chart.description)

        csv = os.path.join(documents, f"walk-{self.mode}.csv")
        self.tab_to(lambda n: n.name == "Экспорт в CSV…", "Tab", "the export button")
        self.step(["space"], [], CSV_TITLE, "asking where the CSV goes")
        self.type_into_focused_field(os.path.basename(csv))
        self.orca_caught_up()
        self.step(["Return"], [f"Сохранено: walk-{self.mode}.csv"], history_title,
                  "exporting the CSV")
        self.assertTrue(os.path.exists(csv))
        self.tab_to(lambda n: n.getRole() in (A.ROLE_TABLE, A.ROLE_TABLE_CELL), "shift+Tab",
                    "the table")
        self.step(["Delete"], ["Удалить из истории «Anna» запись от"], MESSAGE_TITLE,
                  "asking to delete the entry")
        self.step(["Return"], [f"{history_title} dialog"], history_title, "deleting the entry")
        table = s.find(s.windows(history_title)[0], A.ROLE_TABLE)
        wait_for(lambda: table.queryTable().nRows == 0, what="the entry to go")

        # Every window closed with Ctrl+W, the keyboard back where it was.
        self.step(["ctrl+w"], ["Результаты dialog"], RESULT_TITLE, "closing the history")
        self.gone(history_title)
        self.step(["ctrl+w"], [f"{MAIN_TITLE} frame"], MAIN_TITLE, "closing the result")
        self.gone(RESULT_TITLE)

        # A slider's value was spoken once, with its unit.
        spoken = self.spoken()
        self.assertIn("Возраст slider.", spoken)
        for bare in ("20", "21", "Возраст slider 20."):
            self.assertNotIn(bare, spoken)
        took = time.monotonic() - started
        print(f"the walk {self.mode} took {took:.1f} s")
        self.assertLess(took, 90)

    # tests -----------------------------------------------------------------------------------
    def test_without_a_window_manager(self):
        self.mode = "bare"
        self.walk()

    def test_under_a_window_manager(self):
        self.mode = "managed"
        if shutil.which(WINDOW_MANAGER, path=self.session.env["PATH"]) is None:
            self.skipTest(f"{WINDOW_MANAGER} is not installed")
        self.session.start_window_manager(self, WINDOW_MANAGER)
        self.walk()


if __name__ == "__main__":
    run_tests()
