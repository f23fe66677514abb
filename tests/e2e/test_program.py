"""End-to-end tests of the real program in a private X server, read through the accessibility bus."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402


RESULT_TITLE = "Результаты"


class ProgramTest(ProgramTestCase):
    # helpers ---------------------------------------------------------------------------------
    def labels(self, root):
        return self.session.texts_of(root, self.atspi.ROLE_LABEL)

    def button(self, root, name):
        node = self.session.find(root, self.atspi.ROLE_PUSH_BUTTON, name)
        self.assertIsNotNone(node, f"no button {name!r}")
        return node

    def calculate(self, shot):
        s = self.session
        main = s.main_window()
        s.click(self.button(main, "Рассчитать"))
        result = wait_for(lambda: (s.windows(RESULT_TITLE) or [None])[0], what="the result window")
        text_box = wait_for(lambda: s.find(result, self.atspi.ROLE_TEXT), what="the verdict box")
        verdict = s.text_of(text_box)
        labels = self.labels(result)
        s.screenshot(shot, result)
        s.click(self.button(result, "Закрыть"))
        wait_for(lambda: not s.windows(RESULT_TITLE), what="the result window to close")
        return labels, verdict

    # tests -----------------------------------------------------------------------------------
    def test_start_values_and_default_calculation(self):
        s = self.session
        s.start_app()
        main = s.main_window()
        labels = self.labels(main)
        for caption in ("20 лет", "65 кг", "110 / 80", "10 сек", "3 сек", "1.0.18"):
            self.assertIn(caption, labels)
        s.screenshot("main-window", main)

        labels, verdict = self.calculate("result-window-defaults")
        # Each age is named with its caption for screen readers.
        for caption in ("Ваш календарный возраст: 20 лет",
                        "Ваш полный биологический возраст: 31 год",
                        "Ваш биологический возраст: 51 год"):
            self.assertIn(caption, labels)
        self.assertEqual(verdict.splitlines()[0], "Ускоренное старение.")

    def test_female_calculation(self):
        s = self.session
        s.start_app()
        main = s.main_window()
        female = s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский")
        s.click(female, dx=6)
        wait_for(lambda: female.getState().contains(self.atspi.STATE_CHECKED), what="female checked")
        labels, verdict = self.calculate("result-window-female")
        # Female defaults: biological 29.07, due 28.92, difference 0.15 (age-appropriate).
        for caption in ("Ваш календарный возраст: 20 лет",
                        "Ваш полный биологический возраст: 28 лет",
                        "Ваш биологический возраст: 29 лет"):
            self.assertIn(caption, labels)
        self.assertEqual(verdict.splitlines()[0],
                         "Соответствие биологического возраста календарному.")

    def test_preset_survives_restart(self):
        s = self.session
        app = s.start_app()
        main = s.main_window()
        s.click(s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский"), dx=6)
        box = s.find(main, self.atspi.ROLE_COMBO_BOX, "Сохранения")
        self.assertIsNotNone(box, "no preset box")
        edit = s.find(box, self.atspi.ROLE_TEXT) or box
        s.click(edit)
        s.type_text("Анна", into=edit)
        save = self.button(main, "Сохранить")
        wait_for(lambda: save.getState().contains(self.atspi.STATE_ENABLED), what="save enabled")
        s.click(save)
        message = wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL,
                                          "Установки 'Анна' сохранены."),
                           what="the saved message")
        self.assertIsNotNone(message)
        s.screenshot("preset-saved")
        s.key("Return")
        wait_for(lambda: s.find(s.applications()[0], self.atspi.ROLE_LABEL,
                                "Установки 'Анна' сохранены.") is None, what="message closed")
        self.assertEqual(os.stat(s.settings_file()).st_mode & 0o777, 0o600)
        output = s.stop_app(app)
        self.assertNotIn("Анна".encode(), output, "the preset name reached the terminal")

        s.start_app()
        main = s.main_window()
        male = s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Мужской")
        self.assertTrue(male.getState().contains(self.atspi.STATE_CHECKED))
        box = s.find(main, self.atspi.ROLE_COMBO_BOX, "Сохранения")
        items = [n.name for n in s.descendants(box) if n.getRole() == self.atspi.ROLE_LIST_ITEM]
        self.assertEqual(items, ["Анна"])
        edit = s.find(box, self.atspi.ROLE_TEXT) or box
        s.click(edit)
        s.type_text("анна", into=edit)  # another letter case selects and loads the entry
        female = s.find(main, self.atspi.ROLE_RADIO_BUTTON, "Женский")
        wait_for(lambda: female.getState().contains(self.atspi.STATE_CHECKED),
                 what="the preset to switch to female")
        s.screenshot("preset-loaded")

    def test_damaged_store_is_set_aside_and_the_user_told(self):
        s = self.session
        store = s.settings_file()
        os.makedirs(os.path.dirname(store), mode=0o700, exist_ok=True)
        with open(store, "wb") as f:
            f.write(b"not a database " * 100)
        s.start_app()
        notice = wait_for(lambda: next((n for a in s.applications() for n in s.descendants(a)
                                        if n.getRole() == self.atspi.ROLE_LABEL
                                        and "отложен в сторону" in n.name), None),
                          what="the notice about the damaged store")
        aside = [f for f in os.listdir(os.path.dirname(store)) if ".sqlite.damaged-" in f]
        self.assertEqual(len(aside), 1)
        self.assertIn(aside[0], notice.name)
        s.screenshot("damaged-store-notice")
        s.key("Return")
        with open(os.path.join(os.path.dirname(store), aside[0]), "rb") as f:
            self.assertEqual(f.read(), b"not a database " * 100)

    def test_second_start_leaves_one_window(self):
        s = self.session
        s.start_app()
        second = subprocess.run([s.binary], env=s.env, timeout=20, capture_output=True)
        self.assertEqual(second.returncode, 0)
        self.assertEqual(second.stdout, b"")
        time.sleep(1.0)
        self.assertEqual(len(s.applications()), 1)
        self.assertEqual(len(s.windows(MAIN_TITLE)), 1)
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", MAIN_TITLE],
                             env=s.env, capture_output=True, text=True)
        self.assertEqual(len(out.stdout.split()), 1)


if __name__ == "__main__":
    run_tests()
