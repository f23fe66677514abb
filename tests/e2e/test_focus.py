"""End-to-end: after every dialog the keyboard is back in the window that opened it.

Driven with the keyboard alone, as a user without a mouse does, once without a window manager
(nothing hands the focus back but the program) and once under a real one. Which window has the
keyboard is asked of the X server (xdotool getwindowfocus); each next step also needs the keys to
arrive, so a lost focus stops the walk where it happened.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402

RESULT_TITLE = "Результаты"
PDF_TITLE = "Сохранить в PDF"
CSV_TITLE = "Экспорт в CSV"
NAME_TITLE = "История"
HISTORY_TITLE = "История: Ivan"
# The message boxes carry the program's name.
MESSAGE_TITLE = "Биологический возраст"
# A window manager in Debian, small and following the desktop standards on focus.
WINDOW_MANAGER = "openbox"


class FocusAfterDialogsTest(ProgramTestCase):
    # helpers ---------------------------------------------------------------------------------
    def window_id(self, title):
        return wait_for(lambda: (self.session.window_ids(title) or [None])[0],
                        what=f"the window {title!r}")

    def gone(self, title):
        wait_for(lambda: not self.session.window_ids(title), what=f"{title!r} to close")

    def assert_focus_in(self, title, after):
        """The X server's keyboard focus is on the window named title, after the step named."""
        wid = self.window_id(title)
        s = self.session
        try:
            wait_for(lambda: s.focused_window() == wid, timeout=5,
                     what=f"the keyboard to be back in {title!r} after {after}")
        except AssertionError:
            s.screenshot("focus-lost")
            raise
        return wid

    def open_dialog(self, keys, title):
        """Sends keys and waits for the dialog they open to have the keyboard."""
        self.session.key(*keys)
        return self.assert_focus_in(title, f"opening it with {' '.join(keys)}")

    def type_into_focused_field(self, text, dialog):
        s = self.session
        field = wait_for(
            lambda: s.find(s.windows(dialog)[0], self.atspi.ROLE_TEXT,
                           predicate=lambda n: n.getState().contains(self.atspi.STATE_FOCUSED)),
            what=f"the focused field of {dialog!r}")
        s.key("ctrl+a", "BackSpace")
        s.type_text(text, into=field)

    def menu_item(self, downs):
        """Picks the result menu's item downs below its first, which is current as it opens."""
        s = self.session
        s.key("shift+F10")
        time.sleep(0.4)
        for _ in range(downs):
            s.key("Down")
            time.sleep(0.1)
        s.key("Return")

    def walk(self):
        s, A = self.session, self.atspi
        s.start_app()
        main = s.main_window()
        # Without a window manager nothing gives a new window the keyboard: one click on the bare
        # banner does, as a user's would. Everything after it is the keyboard's.
        e = s.extents(main)
        s.xdotool("mousemove", "--sync", e.x + 200, e.y + 20)
        s.xdotool("click", 1)
        self.assert_focus_in(MAIN_TITLE, "the first click")
        s.xdotool("mousemove", "--sync", 2, 2)

        # The result, and back after the save-PDF dialog: cancelled, then saved.
        self.open_dialog(["ctrl+Return"], RESULT_TITLE)
        self.open_dialog(["ctrl+s"], PDF_TITLE)
        s.key("Escape")
        self.gone(PDF_TITLE)
        self.assert_focus_in(RESULT_TITLE, "cancelling the save-PDF dialog")
        target = os.path.join(s.tmp, f"focus-{self.id().rsplit('.', 1)[-1]}.pdf")
        self.open_dialog(["ctrl+s"], PDF_TITLE)
        self.type_into_focused_field(target, PDF_TITLE)
        s.key("Return")
        self.gone(PDF_TITLE)
        wait_for(lambda: os.path.exists(target), what="the PDF")
        self.assert_focus_in(RESULT_TITLE, "saving the PDF")

        # Into the history (the menu's last but one item): its name and its confirmation.
        self.menu_item(downs=4)
        self.assert_focus_in(NAME_TITLE, "choosing to add the result to the history")
        self.type_into_focused_field("Ivan", NAME_TITLE)
        s.key("Return")
        self.assert_focus_in(MESSAGE_TITLE, "naming the history")
        s.key("Return")
        self.gone(MESSAGE_TITLE)
        self.assert_focus_in(RESULT_TITLE, "the confirmation")

        # The history window (the last item): its CSV export, cancelled and saved, and its delete
        # confirmation, declined and accepted.
        self.menu_item(downs=4)  # the added result cannot be added again: its item is passed over
        self.assert_focus_in(HISTORY_TITLE, "opening the history")
        window = wait_for(lambda: (s.windows(HISTORY_TITLE) or [None])[0], what="the history")
        export = s.find(window, A.ROLE_PUSH_BUTTON, "Экспорт в CSV…")
        table = wait_for(lambda: s.find(window, A.ROLE_TABLE), what="the history table")
        wait_for(lambda: table.getState().contains(A.STATE_FOCUSED), what="the table's focus")

        def tab_to(node, key, what):
            for _ in range(8):
                if node.getState().contains(A.STATE_FOCUSED):
                    return
                s.key(key)
                time.sleep(0.2)
            self.fail(f"{key} never reached {what}")

        def to_export():
            tab_to(export, "Tab", "the export button")

        to_export()
        self.open_dialog(["space"], CSV_TITLE)
        s.key("Escape")
        self.gone(CSV_TITLE)
        self.assert_focus_in(HISTORY_TITLE, "cancelling the CSV export")
        csv = os.path.join(s.tmp, f"focus-{self.id().rsplit('.', 1)[-1]}.csv")
        # The export button kept the focus: Space opens the dialog again.
        self.open_dialog(["space"], CSV_TITLE)
        self.type_into_focused_field(csv, CSV_TITLE)
        s.key("Return")
        self.gone(CSV_TITLE)
        wait_for(lambda: os.path.exists(csv), what="the CSV file")
        self.assert_focus_in(HISTORY_TITLE, "saving the CSV file")

        # Back to the table and its Delete key.
        tab_to(table, "shift+Tab", "the table")
        self.open_dialog(["Delete"], MESSAGE_TITLE)
        s.key("Escape")  # No
        self.gone(MESSAGE_TITLE)
        self.assert_focus_in(HISTORY_TITLE, "declining to delete")
        self.open_dialog(["Delete"], MESSAGE_TITLE)
        s.key("Return")  # Yes, the default
        self.gone(MESSAGE_TITLE)
        self.assert_focus_in(HISTORY_TITLE, "deleting the entry")
        wait_for(lambda: table.queryTable().nRows == 0, what="the entry to go")

        # Escape closes the history: the keys still arrive.
        s.key("Escape")
        self.gone(HISTORY_TITLE)
        self.assert_focus_in(RESULT_TITLE, "closing the history")

    # tests -----------------------------------------------------------------------------------
    def test_without_a_window_manager(self):
        self.walk()

    def test_with_a_window_manager(self):
        s = self.session
        if shutil.which(WINDOW_MANAGER, path=s.env["PATH"]) is None:
            self.skipTest(f"{WINDOW_MANAGER} is not installed")
        s.start_window_manager(self, WINDOW_MANAGER)
        self.walk()


if __name__ == "__main__":
    run_tests()
