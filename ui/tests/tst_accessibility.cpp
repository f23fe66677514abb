/*
 * Tests what the program's windows tell a screen reader, asking Qt's accessibility interfaces for
 * roles, names, values, descriptions and actions instead of looking at pixels. Before each test a
 * new main window is built on a store in its own temporary folder, with a prompter that records
 * modal windows by name. Tests find widgets by object name, change them or send keys, and compare
 * what the interface then reports. The order of the first two tests matters: the message boxes are
 * checked before the second one loads the Russian translation, which then stays loaded for the
 * whole process.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <memory>

#include "accessible_events.h"
#include "age_calc.h"
#include "app_info.h"
#include "command.h"
#include "explanation.h"
#include "explanation_window.h"
#include "form1.h"
#include "form_about.h"
#include "link_label.h"
#include "panel3d.h"
#include "prompter.h"
#include "read_only_text.h"
#include "report.h"
#include "result_form.h"
#include "slider.h"
#include "sqlite_store.h"
#include "translations.h"
#include "window_test_support.h"

using namespace Qt::StringLiterals;

using ui::testing::UrlCatcher;

using ui::testing::RecordingPrompter;

namespace {

// Qt caches the interface and owns it, so the tests never delete what this returns.
QAccessibleInterface* Iface(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// Removes the ampersands that mark access keys, so "&Да" compares equal to "Да".
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Sorted because the order of buttons in a message box follows the platform's layout. Expected
// lists must therefore be in sorted order too, "Да" before "Нет".
QStringList ButtonTexts(QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << Plain(b->text());
    texts.sort();
    return texts;
}

// Every object below root, depth first.
void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    // An interface may return null for a child it cannot offer, so the check is made here once for
    // root and for every level below.
    if (!root) return;
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) Walk(root->child(i), visit);
}

// The descriptions announced for one object, in order.
QObject* g_announcedObject = nullptr;
// The observer is a free function with no object of its own, so the test hands it the watched
// widget and collects the texts through these two variables.
QStringList g_announced;

// Empty texts are kept as well: a cleared description is part of the sequence the test expects.
// Descriptions of other objects are dropped.
void RecordAnnouncement(QObject* object, const QString& text) {
    if (object == g_announcedObject) g_announced << text;
}

// Each relation comes as a pair of target and relation kind. The kind was already chosen by r, so
// only the targets are kept, in the order reported.
QList<QAccessibleInterface*> Targets(QAccessibleInterface* iface, QAccessible::Relation r) {
    QList<QAccessibleInterface*> out;
    for (const auto& [target, relation] : iface->relations(r)) out << target;
    return out;
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. init() and cleanup() run around each test and
// around each data row, so a changed slider or entry does not reach the next one.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Before the toolkit's translation is loaded, then with it.
    void messageBoxesWithoutTheToolkitTranslation();
    void toolkitTranslation();

    void mainWindowAndBottomBar();
    void slidersInTheShownUnit_data();
    void slidersInTheShownUnit();
    void ratingBoxLabelledWithItsEntryAsValue();
    void ratingBoxAnnouncesTheEntryTheKeyboardChose();
    void separatorsAndDescriptions();
    void readableTextOfADocument_data();
    void readableTextOfADocument();
    void explanationReadByLineWordAndTableRow();
    void noUnnamedObjectTakesTheFocus();
    void pressActionReturnsBeforeTheResultWindowOpens();
    void linksHaveAPressAction();
    void resultWindowSpeaksItsAges();
    void rolesHoldWhenAToolListensFromTheStart();
    void escapeClosesNeitherWindow_data();
    void escapeClosesNeitherWindow();

private:
    // Finds a widget of the main window by type and object name. A missing widget ends the whole
    // run through qFatal, because QVERIFY can only return from a void function; callers therefore
    // need no null check. The widget still belongs to the form.
    template <typename T>
    T* Get(const char* name) {
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no %s", name);
        return w;
    }

    // Declared before the form so that, even without cleanup(), members are destroyed in the right
    // order: the form and its store first, then the folder the store was given.
    std::unique_ptr<QTemporaryDir> configDir_;
    std::unique_ptr<ui::Form1> form_;
    // Borrowed: init() moves the prompter itself into the form. The pointer is good only between
    // init() and cleanup().
    RecordingPrompter* prompter_ = nullptr;
};

void TestAccessibility::initTestCase() { ui::testing::ConfigureForTests(); }

void TestAccessibility::init() {
    configDir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<ui::Form1>(std::make_unique<presets::SqliteStore>(configDir_->path()));
    auto prompter = std::make_unique<RecordingPrompter>();
    // The plain pointer has to be taken before the move, which leaves the local unique_ptr empty.
    prompter_ = prompter.get();
    form_->setPrompter(std::move(prompter));
}

// The form goes first because its store works in the temporary folder, and QTemporaryDir deletes
// that folder when it is destroyed.
void TestAccessibility::cleanup() {
    form_.reset();
    configDir_.reset();
}

void TestAccessibility::messageBoxesWithoutTheToolkitTranslation() {
    // Makes sure of the precondition: with the translation already loaded, Russian button texts
    // would not show that the program supplies its own.
    QVERIFY(!ui::ToolkitTranslationLoaded());
    const auto question = ui::MakeMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    QCOMPARE(ButtonTexts(*question), (QStringList{u"Да"_s, u"Нет"_s}));
    // QCOMPARE wants both sides to be of one type. defaultButton() returns a QPushButton pointer
    // and button() a QAbstractButton pointer, hence the cast.
    QCOMPARE(static_cast<QAbstractButton*>(question->defaultButton()),
             question->button(QMessageBox::Yes));
    QCOMPARE(question->windowTitle(), ui::AppTitle());
    const auto message = ui::MakeMessageBox(nullptr, QMessageBox::Information, QStringLiteral("!"),
                                            QMessageBox::Ok, QMessageBox::Ok);
    QCOMPARE(ButtonTexts(*message), QStringList{u"ОК"_s});
}

void TestAccessibility::toolkitTranslation() {
    ui::UseRussian();  // the application exists: takes effect at once
    // A default-constructed QLocale is the process's default locale, so this shows that
    // UseRussian() changed it for everything made afterwards, the later tests included.
    QCOMPARE(QLocale().language(), QLocale::Russian);
    // Only the locale can be checked without the toolkit's file. What follows compares texts that
    // come from it, so the test is skipped rather than failed.
    if (!QFile::exists(ui::ToolkitTranslationFolder() + QStringLiteral("/qtbase_ru.qm")))
        QSKIP("the toolkit's Russian translation is not installed");
    QVERIFY(ui::ToolkitTranslationLoaded());
    const auto question = ui::MakeMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    QCOMPARE(ButtonTexts(*question), (QStringList{u"Да"_s, u"Нет"_s}));
    // The toolkit's translation keeps OK in Latin letters; ours is Russian.
    const auto message = ui::MakeMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("!"),
                                            QMessageBox::Ok, QMessageBox::Ok);
    QCOMPARE(ButtonTexts(*message), QStringList{u"ОК"_s});
    // The toolkit's own menus, not only the message boxes.
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    // A menu text may carry its shortcut after a tab. "&Копировать", a tab and "Ctrl+C" is cut at
    // the tab and becomes "Копировать".
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << Plain(a->text()).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(items.contains(QStringLiteral("Копировать")), qPrintable(items.join(u", "_s)));
    // Either spelling is accepted, with ё or with е, so that the test does not depend on the
    // wording of the installed translation.
    QVERIFY2(items.contains(QStringLiteral("Выделить всё")) ||
                 items.contains(QStringLiteral("Выделить все")),
             qPrintable(items.join(u", "_s)));
}

void TestAccessibility::mainWindowAndBottomBar() {
    QAccessibleInterface* window = Iface(form_.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Расчет биологического возраста"));

    QAccessibleInterface* bar = Iface(Get<QFrame>("Picture1"));
    QCOMPARE(bar->role(), QAccessible::Grouping);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Сохранения"));
    QStringList inside;
    // Looks at direct children only: the preset box and its three buttons must sit immediately
    // under the group, not deeper in the tree.
    for (int i = 0; i < bar->childCount(); ++i) inside << bar->child(i)->object()->objectName();
    for (const char* name : {"Combo2", "Command1", "Command2", "Command3"})
        QVERIFY2(inside.contains(QString::fromLatin1(name)), name);
    // The preset box's typing field is what takes the focus: it carries the box's name.
    QCOMPARE(Iface(Get<QComboBox>("Combo2")->lineEdit())->text(QAccessible::Name),
             QStringLiteral("Сохранения"));
}

// The values are those of a newly built form, as init() runs before every row. In the first row
// the slider stands at 20 in a range of 5 to 90, and is spoken as "20 лет".
void TestAccessibility::slidersInTheShownUnit_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("valueText");
    QTest::newRow("age") << "Slider2"
                         << "Возраст" << 20 << 5 << 90 << "20 лет";
    QTest::newRow("mass") << "Slider3"
                          << "Масса тела" << 65 << 10 << 200 << "65 кг";
    QTest::newRow("systolic") << "Slider4"
                              << "Систолическое давление" << 110 << 40 << 360 << "110 мм рт. ст.";
    QTest::newRow("diastolic") << "Slider5"
                               << "Диастолическое давление" << 80 << 40 << 240 << "80 мм рт. ст.";
    QTest::newRow("breath") << "Slider6"
                            << "Задержка дыхания" << 10 << 5 << 300 << "10 сек";
    QTest::newRow("balance") << "Slider7"
                             << "Время на одной ноге" << 3 << 1 << 60 << "3 сек";
}

void TestAccessibility::slidersInTheShownUnit() {
    QFETCH(QString, slider);
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, valueText);
    // The byte array from toLatin1() is a temporary, but it lives until the end of the full
    // expression, so the name stays valid while Get() runs.
    auto* s = Get<controls::Slider>(slider.toLatin1().constData());
    QAccessibleInterface* iface = Iface(s);
    QCOMPARE(iface->role(), QAccessible::Slider);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), value);
    QCOMPARE(iface->valueInterface()->minimumValue().toInt(), min);
    QCOMPARE(iface->valueInterface()->maximumValue().toInt(), max);
    QCOMPARE(iface->text(QAccessible::Value), valueText);
    // What a screen reader speaks beside the bare number, on focus and after every move.
    QCOMPARE(iface->text(QAccessible::Description), valueText);
    // The slider is one object to a screen reader; none of its parts may show up as a child.
    QCOMPARE(iface->childCount(), 0);
}

void TestAccessibility::ratingBoxLabelledWithItsEntryAsValue() {
    auto* box = Get<QComboBox>("Combo1");
    QAccessibleInterface* iface = Iface(box);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    // Its caption labels it (beside the frame it stands in).
    QStringList labels;
    for (QAccessibleInterface* label : Targets(iface, QAccessible::Label))
        labels << label->object()->objectName();
    // Tests for membership, not equality, because the frame around the box is reported as a label
    // too.
    QVERIFY2(labels.contains(QStringLiteral("Label10")), qPrintable(labels.join(u", "_s)));
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("удовлетворительное"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("удовлетворительное"));
    box->setCurrentIndex(3);
    QCOMPARE(text->text(0, -1), QStringLiteral("очень плохое"));
    // Offsets count characters: "очень " takes up 0 to 5, so 6 starts at "плохое". An end past the
    // text is cut to its length, and the -1 above stands for the end of the text.
    QCOMPARE(text->text(6, 100), QStringLiteral("плохое"));
    // The name follows the chosen entry too; the caption is reached through the label relation
    // checked above.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("очень плохое"));
    QVERIFY(iface->state().collapsed);
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    // The list of entries is still there to be read.
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->object(), static_cast<QObject*>(box->view()));
}

// Entries run from 0, "хорошее", through 1, "удовлетворительное", and 2, "плохое", to 3, "очень
// плохое". A key that changes the entry of the focused, closed box sets the description to the new
// entry. Changes made by code, in the open list or without effect announce no entry.
void TestAccessibility::ratingBoxAnnouncesTheEntryTheKeyboardChose() {
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    auto* box = Get<QComboBox>("Combo1");
    QAccessibleInterface* iface = Iface(box);
    g_announcedObject = box;
    g_announced.clear();
    // The observer is shared by the process, so the previous one is kept and put back before the
    // results are compared.
    const controls::DescriptionObserver previous =
        controls::SetDescriptionObserver(&RecordAnnouncement);

    box->setCurrentIndex(0);  // a preset loaded while the focus is elsewhere: nothing to tell
    QCOMPARE(iface->text(QAccessible::Description), QString());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), QStringLiteral("удовлетворительное"));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("удовлетворительное"));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);  // already the first entry: no change, nothing said
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("хорошее"));
    // An entry chosen in the open list is read from the list; the last one told goes.
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // While the list is open the keys go to its view. Down moves from entry 0 to entry 1 and
    // Return accepts it.
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QStringLiteral("удовлетворительное"));
    QCOMPARE(iface->text(QAccessible::Description), QString());
    // The user's next key comes through the event loop, to the box (this platform does not
    // give the window back its activation after a popup).
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(form_.get());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Up);
    // Leaving it clears the announcement, so that the next visit hears the entry once.
    Get<QCheckBox>("Check1_0")->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    QCOMPARE(iface->text(QAccessible::Description), QString());
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("хорошее"));
    controls::SetDescriptionObserver(previous);
    g_announcedObject = nullptr;
    // Down, Down, Up, Up from entry 0 give entries 1, 2, 1, 0, and the third Up gives nothing. The
    // round through the open list adds one empty text, the last Up from entry 1 gives "хорошее",
    // and leaving the box adds the final empty text.
    QCOMPARE(g_announced,
             (QStringList{u"удовлетворительное"_s, u"плохое"_s, u"удовлетворительное"_s,
                          u"хорошее"_s, QString(), u"хорошее"_s, QString()}));
}

void TestAccessibility::readableTextOfADocument_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("readable");
    QTest::newRow("paragraphs and a no-break space") << "<h3>Т</h3><p>ab</p><p>c&nbsp;d</p>"
                                                     << "Т\nab\nc d";
    QTest::newRow("a line break") << "<p>a<br>b</p>"
                                  << "a\nb";
    // Cells are parted by a tab and rows by a line break, so an empty last cell still leaves its
    // tab: "z", a tab, then the break.
    QTest::newRow("a table between paragraphs, an empty cell")
        << "<p>ab</p><table><tr><th>x</th><th>y</th></tr><tr><td>z</td><td></td></tr></table>"
           "<p>c</p>"
        << "ab\nx\ty\nz\t\nc";
    // A merged cell is read once, with one tab after it and none for the column it covers. The
    // breaks at both ends come from the empty paragraphs a document keeps before and after a table
    // that has no text around it.
    QTest::newRow("a cell across two columns")
        << "<table><tr><td colspan=\"2\">w</td><td>v</td></tr><tr><td>1</td><td>2</td><td>3</td>"
           "</tr></table>"
        << "\nw\tv\n1\t2\t3\n";
}

void TestAccessibility::readableTextOfADocument() {
    QFETCH(QString, html);
    QFETCH(QString, readable);
    QTextDocument document;
    document.setHtml(html);
    const QString text = ui::ReadableDocumentText(document);
    QCOMPARE(text, readable);
    // Position for position the document's own, so that the caret needs no translation.
    QCOMPARE(text.size(), qsizetype(document.characterCount() - 1));
}

void TestAccessibility::explanationReadByLineWordAndTableRow() {
    ui::ResultRecord record;
    // All the texts expected below follow from the record's default inputs. The ages are computed
    // first because the explanation is built from the breakdown and the result together.
    record.result = core::ComputeAges(record.inputs, record.breakdown);
    const ui::Explanation explanation = ui::Explain(record.breakdown, record.result);
    ui::ExplanationWindow window(explanation);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTextEdit* edit = window.Text();
    QAccessibleInterface* iface = Iface(edit);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().editable);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);

    // Line after line from the top: each laid-out line once, a table row as one line.
    QStringList lines;
    int start = 0, end = 0;
    QString line = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    // Walks on by asking for the line after the current start. The walk ends at an empty line at
    // the end of the text; before that each step must move forward, and the limit of 500 stops an
    // endless walk.
    for (int guard = 0; guard < 500 && end > 0; ++guard) {
        lines << line;
        const int before = start;
        line = text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
        if (line.isEmpty() && start >= text->characterCount()) break;
        QVERIFY2(start > before, qPrintable(line));
    }
    QCOMPARE(lines.first(), QStringLiteral("Формула для мужчин"));
    const QString row = QStringLiteral("от 9 и меньше 30\tУскоренное старение.\t◄ Ваш результат");
    QCOMPARE(lines.count(row), qsizetype(1));
    // The third header cell is empty, which is why the line ends in a tab.
    QVERIFY(lines.contains(QStringLiteral("Разница, лет\tВывод\t")));
    QVERIFY2(lines.last().startsWith(QStringLiteral("Сильнее всего результат меняют")) ||
                 lines.last().endsWith(QLatin1Char('.')),
             qPrintable(lines.last()));
    // Lines are those laid out on screen, so a term is found only if it fits the window's width
    // without wrapping.
    for (const QString& term : explanation.terms) QVERIFY2(lines.contains(term), qPrintable(term));

    // The caret the keyboard moves is what a screen reader reads from.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Down);
    QVERIFY(text->cursorPosition() > 0);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             lines.at(1));
    // Anywhere in a table row, its line is the whole row.
    const int inVerdict = int(text->text(0, -1).indexOf(QStringLiteral("Ускоренное старение.\t◄")));
    QVERIFY(inVerdict > 0);
    text->setCursorPosition(inVerdict + 3);
    QCOMPARE(edit->textCursor().position(), inVerdict + 3);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             row);
    // A word comes with the space after it, as screen readers step over words.
    QCOMPARE(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("Формула "));
    // Offset 0 lies in "Формула ", which covers 0 to 7, so the word after it is "для ".
    QCOMPARE(text->textAfterOffset(0, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("для "));
    QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QStringLiteral("о"));
    // A selection made by a tool is the window's selection.
    text->setSelection(0, 0, 7);
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("Формула"));
    QCOMPARE(text->selectionCount(), 1);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
}

void TestAccessibility::separatorsAndDescriptions() {
    QCOMPARE(Iface(Get<controls::Panel3d>("Panel3d1"))->role(), QAccessible::Separator);
    // The preset buttons' tooltips say nothing their names do not.
    for (const char* name : {"Command2", "Command3"})
        QCOMPARE(Iface(Get<controls::Command>(name))->text(QAccessible::Description), QString());
    // The calculation's button names its shortcut, which a screen reader reads out with it.
    QCOMPARE(Iface(Get<controls::Command>("Command1"))->text(QAccessible::Description),
             QStringLiteral("Сочетание клавиш: Ctrl+Enter"));
}

void TestAccessibility::noUnnamedObjectTakesTheFocus() {
    ui::ResultForm result;
    ui::FormAbout about;
    for (QWidget* window : std::initializer_list<QWidget*>{form_.get(), &result, &about}) {
        // Collected instead of checked on the spot: a QVERIFY inside the lambda would leave only
        // the lambda, and this way one failure lists every unnamed object of the window.
        QStringList unnamed;
        Walk(Iface(window), [&](QAccessibleInterface* iface) {
            const QAccessible::State s = iface->state();
            if (s.focusable && !s.invisible && iface->text(QAccessible::Name).isEmpty())
                unnamed << QString::fromLatin1(iface->object()->metaObject()->className()) +
                               (QLatin1Char(' ') + iface->object()->objectName());
        });
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }
}

void TestAccessibility::pressActionReturnsBeforeTheResultWindowOpens() {
    QAccessibleActionInterface* press =
        Iface(Get<controls::Command>("Command1"))->actionInterface();
    press->doAction(QAccessibleActionInterface::pressAction());
    // Nothing may have opened yet: a modal window started inside doAction() would hold up the
    // calling tool until it was closed. QTRY_COMPARE then runs the event loop, in which the
    // delayed press arrives.
    QVERIFY(prompter_->modalWindows.isEmpty());
    QTRY_COMPARE(prompter_->modalWindows, QStringList{u"ResultForm"_s});
}

void TestAccessibility::linksHaveAPressAction() {
    QAccessibleInterface* link = Iface(Get<QLabel>("Mail_0"));
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("О программе"));
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(prompter_->modalWindows.isEmpty());
    QTRY_COMPARE(prompter_->modalWindows, QStringList{u"FormAbout"_s});

    ui::FormAbout about;
    UrlCatcher catcher;
    // Qt now passes mailto links to the catcher's slot "open", so no mail program starts and the
    // address can be compared.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QAccessibleInterface* mail = Iface(about.Mail(0));
    QCOMPARE(mail->role(), QAccessible::Link);
    QCOMPARE(mail->text(QAccessible::Name), QStringLiteral("Электронный ящик автора"));
    QCOMPARE(mail->text(QAccessible::Description), ui::MakerEmail());
    mail->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(catcher.opened, QList<QUrl>{QUrl(ui::MailTarget())});
    QCOMPARE(about.Mail(0)->ForeColor(), ui::LinkLabel::kIdleColor);  // released, as the mouse
    // The catcher is a local object, so the handler must be removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

void TestAccessibility::resultWindowSpeaksItsAges() {
    ui::ResultForm form;
    // Set as plain values without their captions; the names checked below must join caption and
    // value, as in "Ваш календарный возраст: 20 лет". The negative age has to be spoken with its
    // minus sign.
    form.Label2()->setText(QStringLiteral("20 лет"));
    form.Label3()->setText(QStringLiteral("-38 лет"));
    form.Label6()->setText(QStringLiteral("31 год"));
    form.SetVerdict(QStringLiteral("Ускоренное старение.\r\nОписание."));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(Iface(&form)->role(), QAccessible::Dialog);
    QCOMPARE(Iface(&form)->text(QAccessible::Name), QStringLiteral("Результаты"));
    QCOMPARE(Iface(form.Label2())->text(QAccessible::Name),
             QStringLiteral("Ваш календарный возраст: 20 лет"));
    QCOMPARE(Iface(form.Label6())->text(QAccessible::Name),
             QStringLiteral("Ваш полный биологический возраст: 31 год"));
    QCOMPARE(Iface(form.Label3())->text(QAccessible::Name),
             QStringLiteral("Ваш биологический возраст: -38 лет"));
    // Each caption is heard once, inside its value's name.
    for (const char* caption : {"Label1", "Label5", "Label4"})
        QVERIFY2(Iface(form.findChild<QLabel*>(QString::fromLatin1(caption)))->state().invisible,
                 caption);
    QAccessibleInterface* verdict = Iface(form.Text1());
    QCOMPARE(verdict->text(QAccessible::Name), QStringLiteral("Вывод"));
    const QList<QAccessibleInterface*> labels = Targets(verdict, QAccessible::Label);
    // Exactly one label is expected here, the caption Label7.
    QCOMPARE(labels.size(), qsizetype(1));
    QCOMPARE(labels.first()->object()->objectName(), QStringLiteral("Label7"));
}

void TestAccessibility::rolesHoldWhenAToolListensFromTheStart() {
    // A listening tool makes widgets announce themselves while they are built, which caches the
    // toolkit's own accessible objects before the windows can say what they are.
    QAccessible::setActive(true);
    // A second main window is needed, since init() built form_ before the tool was listening.
    auto form =
        std::make_unique<ui::Form1>(std::make_unique<presets::SqliteStore>(configDir_->path()));
    ui::ResultForm result;
    result.show();
    QVERIFY(QTest::qWaitForWindowExposed(&result));
    // Accessible objects made while the windows were built stay in Qt's cache, so the checks below
    // still meet them after listening is turned off.
    QAccessible::setActive(false);
    QCOMPARE(Iface(form.get())->role(), QAccessible::Window);
    QCOMPARE(Iface(form->findChild<QFrame*>(u"Picture1"_s))->role(), QAccessible::Grouping);
    QVERIFY(Iface(form->findChild<QComboBox*>(u"Combo1"_s))->textInterface());
    QCOMPARE(Iface(form->findChild<QLabel*>(u"Mail_0"_s))->role(), QAccessible::Link);
    QVERIFY(Iface(result.findChild<QLabel*>(u"Label1"_s))->state().invisible);
}

void TestAccessibility::escapeClosesNeitherWindow_data() {
    QTest::addColumn<bool>("about");
    QTest::newRow("result") << false;
    QTest::newRow("about") << true;
}

void TestAccessibility::escapeClosesNeitherWindow() {
    QFETCH(bool, about);
    std::unique_ptr<QDialog> dialog;
    if (about)
        dialog = std::make_unique<ui::FormAbout>();
    else
        dialog = std::make_unique<ui::ResultForm>();
    // open() shows the dialog and returns at once, where exec() would block the test in its own
    // event loop.
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QWidget* focused = dialog->focusWidget();
    QVERIFY(focused);
    // Escape is sent both to the widget with the focus, as a user's key would be, and straight to
    // the dialog, so neither path may close it.
    QTest::keyClick(focused, Qt::Key_Escape);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Visibility is the telling check, as a rejected dialog has the result 0 as well.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), 0);
    dialog->close();  // the close box still closes it
    QVERIFY(!dialog->isVisible());
}

// Creates the QApplication the widgets need and runs the slots. The moc output is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
