"""What assistive technology meets in the real program, read over the accessibility bus."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2esession import MAIN_TITLE, ProgramTestCase, run_tests, wait_for  # noqa: E402

RESULT_TITLE = "Результаты"
ABOUT_TITLE = "О программе"

# Each slider: its name, then its value as its caption shows it.
SLIDERS = [
    ("Возраст", "20 лет"),
    ("Масса тела", "65 кг"),
    ("Систолическое давление", "110 мм рт. ст."),
    ("Диастолическое давление", "80 мм рт. ст."),
    ("Задержка дыхания", "10 сек"),
    ("Время на одной ноге", "3 сек"),
]


class AccessibilityTest(ProgramTestCase):
    # helpers ---------------------------------------------------------------------------------
    def app(self):
        return self.session.applications()[0]

    def node(self, root, role, name):
        node = wait_for(lambda: self.session.find(root, role, name), what=f"{name!r}")
        return node

    def press(self, node):
        """The accessibility action that presses a button; returns the seconds it took."""
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names, f"{node.name!r} has no Press action")
        start = time.monotonic()
        action.doAction(names.index("Press"))
        return time.monotonic() - start

    def buttons_of_box(self, text):
        """The buttons of the message box that shows text, once it is up."""
        A = self.atspi
        label = self.node(self.app(), A.ROLE_LABEL, text)
        box = label.parent
        while box is not None and box.getRole() not in (A.ROLE_DIALOG, A.ROLE_ALERT, A.ROLE_FRAME):
            box = box.parent
        self.assertIsNotNone(box, "the message box holding the text")
        return box, {b.name: b for b in self.session.find_all(box, A.ROLE_PUSH_BUTTON)}

    def showing(self, node):
        return node.getState().contains(self.atspi.STATE_SHOWING)

    def unnamed_focusable(self, root):
        A = self.atspi
        found = []
        for n in self.session.descendants(root):
            state = n.getState()
            if state.contains(A.STATE_FOCUSABLE) and state.contains(A.STATE_SHOWING) and not n.name:
                found.append(f"{n.getRoleName()} under {n.parent.name!r}")
        return found

    # tests -----------------------------------------------------------------------------------
    def test_main_window_roles_names_and_values(self):
        s, A = self.session, self.atspi
        s.start_app()
        main = s.main_window()
        self.assertEqual(main.getRole(), A.ROLE_FRAME)
        self.assertEqual(main.name, MAIN_TITLE)

        bar = s.find(main, A.ROLE_PANEL, "Сохранения")
        self.assertIsNotNone(bar, "the bottom bar is no named panel")
        inside = {(n.getRoleName(), n.name) for n in bar}
        for expected in [("combo box", "Сохранения"), ("push button", "Сохранить"),
                         ("push button", "Удалить"), ("push button", "Рассчитать")]:
            self.assertIn(expected, inside)

        for name, text in SLIDERS:
            with self.subTest(slider=name):
                slider = s.find(main, A.ROLE_SLIDER, name)
                self.assertIsNotNone(slider, f"no slider named {name!r}")
                # The value once, in its unit: no bare number for a screen reader beside it.
                self.assertEqual(slider.description, text)
                self.assertNotIn("Value", self.atspi.listInterfaces(slider))
                self.assertEqual(slider.childCount, 0, "the slider exposes its parts")

        rating = s.find(main, A.ROLE_COMBO_BOX, predicate=lambda n: any(
            r.getRelationType() == A.RELATION_LABELLED_BY
            and r.getTarget(0).name == "Состояние своего здоровья оцениваю как"
            for r in n.getRelationSet()))
        self.assertIsNotNone(rating, "the rating box is not labelled by its caption")
        self.assertEqual(s.text_of(rating), "удовлетворительное")

        separators = s.find_all(main, A.ROLE_SEPARATOR)
        self.assertEqual(len(separators), 1)  # the one between sex and age
        for role in (A.ROLE_FILLER, A.ROLE_UNKNOWN):
            self.assertEqual([n.name for n in s.find_all(main, role)], [],
                             "objects that stand for nothing")
        for button in s.find_all(main, A.ROLE_PUSH_BUTTON):
            self.assertNotEqual(button.description, button.name)
        self.assertEqual(self.unnamed_focusable(main), [])
        unnamed = [f"{n.getRoleName()} under {n.parent.name!r}" for n in s.descendants(main)
                   if self.showing(n) and not n.name and n.getRole() != A.ROLE_SEPARATOR]
        self.assertEqual(unnamed, [], "objects a screen reader meets without a name")

        # The toolkit's increase step moves the pressure by one stored step: 10 mmHg.
        systolic = s.find(main, A.ROLE_SLIDER, "Систолическое давление")
        action = systolic.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Increase"))
        wait_for(lambda: systolic.description == "120 мм рт. ст.", what="120 mmHg")
        self.assertIn("120 / 80", s.texts_of(main, A.ROLE_LABEL))

    def test_message_box_buttons_are_russian(self):
        s, A = self.session, self.atspi
        s.start_app()
        main = s.main_window()
        box = s.find(main, A.ROLE_COMBO_BOX, "Сохранения")
        edit = s.find(box, A.ROLE_TEXT)
        s.click(edit)
        s.type_text("Test", into=edit)
        save = self.button(main, "Сохранить")
        wait_for(lambda: save.getState().contains(A.STATE_ENABLED), what="save enabled")
        self.assertLess(self.press(save), 1.0)

        message, buttons = self.buttons_of_box("Установки 'Test' сохранены.")
        self.assertEqual(sorted(buttons), ["ОК"])
        s.screenshot("message-saved")
        self.press(buttons["ОК"])
        wait_for(lambda: not self.showing(message) or message.parent is None, what="closed")

        # Typing the name again selects the entry, which the delete button then asks about.
        s.key("ctrl+a", "BackSpace")
        s.type_text("Test", into=edit)
        delete = self.button(main, "Удалить")
        wait_for(lambda: delete.getState().contains(A.STATE_ENABLED), what="delete enabled")
        self.press(delete)
        question, buttons = self.buttons_of_box(
            "Вы действительно хотите удалить сохранение 'Test'?")
        self.assertEqual(sorted(buttons), ["Да", "Нет"])
        s.screenshot("question-delete")
        self.press(buttons["Нет"])
        wait_for(lambda: not s.find(self.app(), A.ROLE_LABEL,
                                    "Вы действительно хотите удалить сохранение 'Test'?"),
                 what="the question to close")
        items = [n.name for n in s.descendants(box) if n.getRole() == A.ROLE_LIST_ITEM]
        self.assertEqual(items, ["Test"], "answering No deleted the preset")

    def test_result_window_press_returns_at_once_and_escape_keeps_it(self):
        s, A = self.session, self.atspi
        s.start_app()
        main = s.main_window()
        took = self.press(self.button(main, "Рассчитать"))
        self.assertLess(took, 1.0, "the Press action waited for the result window")
        result = wait_for(lambda: (s.windows(RESULT_TITLE) or [None])[0], what="the result window")
        self.assertEqual(result.getRole(), A.ROLE_DIALOG)
        verdict = wait_for(lambda: s.find(result, A.ROLE_TEXT, "Вывод"), what="the verdict box")
        wait_for(lambda: verdict.getState().contains(A.STATE_FOCUSED), what="focus on the verdict")
        self.assertTrue(s.text_of(verdict).startswith("Ускоренное старение."))
        labels = [n.name for n in s.find_all(result, A.ROLE_LABEL) if self.showing(n)]
        for age in ("Ваш календарный возраст: 20 лет",
                    "Ваш полный биологический возраст: 31 год",
                    "Ваш биологический возраст: 51 год"):
            self.assertIn(age, labels)
        self.assertEqual(self.unnamed_focusable(result), [])

        s.key("Escape")
        time.sleep(0.5)
        self.assertTrue(s.windows(RESULT_TITLE), "Escape closed the result window")
        s.screenshot("result-after-escape", result)
        self.press(self.button(result, "Закрыть"))
        wait_for(lambda: not s.windows(RESULT_TITLE), what="the result window to close")

    def test_about_link_opens_the_window_that_ignores_escape(self):
        s, A = self.session, self.atspi
        s.start_app()
        main = s.main_window()
        # The link is opened with the mouse only, and by assistive tools with its action.
        link = s.find(main, A.ROLE_LINK, "О программе")
        self.assertIsNotNone(link, "the About link is no link")
        self.assertLess(self.press(link), 1.0, "the Press action waited for the About window")
        about = wait_for(lambda: (s.windows(ABOUT_TITLE) or [None])[0], what="the About window")
        ok = self.button(about, "Ok")
        wait_for(lambda: ok.getState().contains(A.STATE_FOCUSED), what="focus on Ok")
        s.key("Escape")
        time.sleep(0.5)
        self.assertTrue(s.windows(ABOUT_TITLE), "Escape closed the About window")
        links = {n.name: n.description for n in s.find_all(about, A.ROLE_LINK)}
        # Named by their tooltips; the addresses (build settings) are their descriptions.
        self.assertEqual(sorted(links), ["Сайт автора", "Электронный ящик автора"])
        self.assertIn("@", links["Электронный ящик автора"])
        self.assertIn(".", links["Сайт автора"])
        s.screenshot("about-after-escape", about)
        self.press(ok)
        wait_for(lambda: not s.windows(ABOUT_TITLE), what="the About window to close")

    def button(self, root, name):
        node = self.session.find(root, self.atspi.ROLE_PUSH_BUTTON, name)
        self.assertIsNotNone(node, f"no button {name!r}")
        return node


if __name__ == "__main__":
    run_tests()
