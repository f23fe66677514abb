/*
 * Checks the result window's menu, the explanation, the report as text, PDF and print, and the
 * history, ending with a run through the main window and a real database. Records with fixed
 * figures go into a ResultFixture, whose menu is driven by keys, events or direct calls, while a
 * DialogPrompter gives the answers and notes what was asked. One prompter is shared by the tests
 * and replaced after each, so answers set in one do not reach the next. A window must be shown and
 * active before keys are sent to it. Checks that need outside PDF tools are skipped where those
 * are not installed.
 */
#include <signal.h>
#include <sys/resource.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <memory>

#include "age_calc.h"
#include "age_string.h"
#include "command.h"
#include "explanation.h"
#include "explanation_window.h"
#include "fake_history_store.h"
#include "fonts.h"
#include "form1.h"
#include "history_window.h"
#include "preset_box.h"
#include "report.h"
#include "result_form.h"
#include "result_menu.h"
#include "sqlite_store.h"
#include "twips.h"
#include "window_test_support.h"

using namespace Qt::StringLiterals;

using ui::testing::FakeHistoryStore;

// Test data columns travel in a QVariant, which needs these types declared to Qt's type system.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(core::Assessment)
Q_DECLARE_METATYPE(ui::ResultRecord)

namespace {

// Answers the file, print and text dialogs as a test tells it to.
class DialogPrompter : public ui::testing::RecordingPrompter {
public:
    // No value stands for a cancelled question. A value of spaces alone must not be used:
    // ResultMenu::AskName would get the same answer again and again and never return.
    std::optional<QString> textAnswer;
    QStringList textQuestions;
    // Empty stands for a cancelled file dialog, since SavePdf gives up on an empty path.
    QString saveAnswer;
    QStringList saveSuggestions;
    QString printToFile;  // empty: the print dialog is cancelled
    int printAsked = 0;

    std::optional<QString> AskText(QWidget*, const QString&, const QString& label,
                                   const QString& initial, const QStringList&) override {
        // The text the field starts with is noted in brackets after the question, so a test can
        // check which name was offered by looking at the end of the string.
        textQuestions << label + QStringLiteral(" [") + initial + QLatin1Char(']');
        return textAnswer;
    }
    QString AskSaveFileName(QWidget*, const QString&, const QString& suggested,
                            const QString&) override {
        saveSuggestions << suggested;
        return saveAnswer;
    }
    bool AskPrint(QWidget*, QPrinter& printer) override {
        ++printAsked;
        if (printToFile.isEmpty()) return false;
        // Turns the print job into a PDF file, so that printing can be tested without a printer
        // and its pages read back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printToFile);
        return true;
    }
};

// An assessment that scores exactly the given points. With nothing marked the score is 3 and with
// just the positive statements marked it is 0, as the first two rows of explanationFigures_data
// show; each mark below the positive ones then adds a point. Keep score at or under
// kFirstPositiveStatement, for beyond it the loop meets statements that are marked already.
// Diastolic pressure and body mass keep their defaults, which the men's formula does not use.
core::Assessment MaleRecord(int score, int systolic, int breath, int balance, int age) {
    core::Assessment a;
    for (int i = core::kFirstPositiveStatement; i < core::kStatementCount; ++i)
        a.Statements[std::size_t(i)] = true;
    for (int i = 0; i < score; ++i) a.Statements[std::size_t(i)] = true;
    a.Systolic = systolic;
    a.BreathHold = breath;
    a.Balance = balance;
    a.Age = age;
    return a;
}

core::Assessment FemaleRecord(int score, int systolic, int diastolic, int mass, int balance,
                              int age) {
    // Breath-holding gets a fixed 10 because the women's formula leaves it out; reportText checks
    // that the report says so. The sex has to be set here, as the male record leaves it at its
    // default.
    core::Assessment a = MaleRecord(score, systolic, 10, balance, age);
    a.Sex = core::Gender::Female;
    a.Diastolic = diastolic;
    a.BodyMass = mass;
    return a;
}

// The breakdown is filled by the same call that computes the result, so the explanation and the
// figures come from one calculation. The time is fixed, in local time, because the report and file
// name tests look for 14 March 2026, 09:26.
ui::ResultRecord Record(const core::Assessment& a, const QString& preset = {}) {
    ui::ResultRecord r;
    r.inputs = a;
    r.result = core::ComputeAges(a, r.breakdown);
    r.calendarAgeText = QString::fromStdString(core::AgeString(std::int16_t(a.Age)));
    r.computedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26));
    r.presetName = preset;
    return r;
}

// A result window as the main window fills it, with its menu.
struct ResultFixture {
    ui::ResultForm form;
    // Owned by the form as its child, so it is never deleted here. The form must stay declared
    // before it, because members are built in that order and the menu's constructor already uses
    // the form's controls.
    ui::ResultMenu* menu;
    explicit ResultFixture(const ui::ResultRecord& record, ui::Prompter& prompter,
                           presets::HistoryStore* store, const QString& lastName = {})
        : menu(new ui::ResultMenu(form, record, prompter, store, lastName)) {
        form.Label2()->setText(record.calendarAgeText);
        form.Label3()->setText(QString::fromStdString(record.result.BiologicalAgeText));
        form.Label6()->setText(QString::fromStdString(record.result.DueBiologicalAgeText));
        form.SetVerdict(QString::fromUtf8(record.result.VerdictText.data(),
                                          qsizetype(record.result.VerdictText.size())));
    }
    // Shortcuts and the application's focus widget depend on the active window, hence the
    // activation and the wait. False means that the window never became active, so callers verify
    // the answer before they send keys.
    bool Show() {
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
};

// Waits up to two seconds for a popup, since a menu may appear only after further events. Null
// means that none came or that the open popup is not a menu, so callers verify it before use.
QMenu* OpenMenu() {
    (void)QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                          2000);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Captions without separators and without the shortcut that Popup puts after a tab: "Копировать
// результат", tab, "Ctrl+C" gives just "Копировать результат". That keeps the comparison free of
// how the platform writes its keys.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

// Goes on until no popup is left, as closing one can uncover another beneath it. A menu left open
// would otherwise be taken by the next OpenMenu for the one it waits for.
void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        QApplication::processEvents();
    }
}

// The numbers of a line of the explanation, in order, as signed ten-thousandths: "a − b" gives
// a and -b, a bracketed "(-84,00)" gives -84.
QList<qint64> SignedNumbers(const QString& text) {
    // The first group takes the operator before a number, the second the number with its own sign;
    // brackets are matched but not captured. Subtraction is written with the minus sign U+2212 and
    // a space, a negative value with a plain hyphen, and that difference keeps the two apart.
    static const QRegularExpression number(
        QStringLiteral("(\u2212 |\\+ |= )?\\(?(-?\\d+(?:,\\d+)?)\\)?"));
    QList<qint64> out;
    auto it = number.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString digits = m.captured(2);
        const bool negative = digits.startsWith(QLatin1Char('-'));
        // The sign is taken off before the parts are converted, because "-0,19" has "-0" as its
        // whole part and the sign would be lost in a plain zero.
        if (negative) digits.remove(0, 1);
        const QStringList parts = digits.split(QLatin1Char(','));
        QString places = parts.size() > 1 ? parts[1] : QString();
        // Padding on the right gives the decimals their weight: "46,905" becomes "9050" and so
        // 469050, while "27" becomes 270000. It holds for at most four decimals; longer ones are
        // not cut and would count as too much.
        places = places.leftJustified(4, QLatin1Char('0'));
        qint64 v = parts[0].toLongLong() * 10000 + places.toLongLong();
        if (negative) v = -v;
        // Turned a second time for a subtracted negative, so that a minus sign before "(-84,00)"
        // would give plus 84. Additions and the total after the equals sign pass through
        // unchanged.
        if (m.captured(1).startsWith(QStringLiteral("\u2212"))) v = -v;
        out << v;
    }
    return out;
}

// Looked up once at start and empty when the tool is not installed; the tests check that before
// they call PdfText.
const QString kPdfText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));

QString PdfText(const QString& path) {
    QProcess p;
    p.start(kPdfText, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A tool that does not start, or does not finish within 20 seconds, gives an empty text, so a
    // caller looking for a phrase fails instead of hanging.
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Renders the first page for a person to look at, when LUMETRA_UI_SHOTS names a directory.
void RenderPdfShot(const QString& pdf, const QString& name) {
    const QString dir = qEnvironmentVariable("LUMETRA_UI_SHOTS");
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (dir.isEmpty() || tool.isEmpty()) return;
    // With -singlefile the tool writes one page under the given name and adds no page number to
    // it.
    QProcess::execute(tool, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                             QStringLiteral("-singlefile"), pdf, dir + QLatin1Char('/') + name});
}

// Fills an entry the way ResultMenu::AddToHistory does, with figures computed from the inputs, so
// the history windows under test show real results. The id is left for the store to give.
presets::HistoryEntry Entry(const QString& name, QDateTime when, const core::Assessment& a) {
    presets::HistoryEntry e;
    e.takenAt = when.toUTC();
    e.name = name;
    e.inputs = a;
    const core::AgeResult r = core::ComputeAges(a);
    e.biologicalAge = r.BiologicalAge;
    e.dueBiologicalAge = r.DueBiologicalAge;
    e.band = r.AgeBand;
    return e;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase once at the start
// and cleanup after each test and each data row. A slot whose name ends in _data supplies the rows
// for the one it is named after, so the two names must change together.
class TestResults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resultWindowUnchanged();
    void menuEverywhere();
    void verdictBoxMenuKeepsEditItems();
    void shortcuts();
    void copyWholeOrSelection();

    void explanationFigures_data();
    void explanationFigures();
    void explanationWindow();

    void reportText();
    void pdfHoldsTheResult();
    void pdfFailureIsReported();
    void fileErrorsSayWhy_data();
    void fileErrorsSayWhy();
    void pdfIsSetInOneFamily_data();
    void pdfIsSetInOneFamily();
    void printing();

    void addToHistory();
    void addToHistoryFailureAndCancel();
    void historyWindowListsNewestFirst();
    void historyDelete();
    void historyCsv();
    void historyEmptyAndOpenedFromResult();
    void historyStoreFailuresSayWhy();

    void mainWindowWiring();

private:
    DialogPrompter prompter_;
};

void TestResults::initTestCase() { ui::testing::ConfigureForTests(); }

void TestResults::cleanup() {
    // Menus go first, while the windows' events can still be handled. The new prompter then drops
    // all recorded questions and errors, and with them the onModal callbacks, which hold
    // references to local variables of the test that has just ended.
    CloseMenus();
    prompter_ = DialogPrompter();
}

void TestResults::resultWindowUnchanged() {
    // The menu adds no control: every child stands where it stands without it.
    ui::ResultForm bare;
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    QCOMPARE(fixture.form.size(), bare.size());
    QCOMPARE(fixture.form.size(), QSize(411, 323));
    // One line for each direct child widget, with its name, place and size. The menu object and
    // its actions are not widgets, so they do not show up here; a control added by ResultMenu
    // would.
    const auto children = [](QWidget& w) {
        QStringList list;
        for (const QWidget* c : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            list << QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(c->objectName())
                        .arg(c->x())
                        .arg(c->y())
                        .arg(c->width())
                        .arg(c->height());
        return list;
    };
    // Compared as ordered lists, so a child that moved, changed its size or was created in another
    // order is noticed as well as one that was added.
    QCOMPARE(children(fixture.form), children(bare));
    QVERIFY(fixture.Show());
    QCOMPARE(QApplication::focusWidget(), fixture.form.Text1());
    ui::testing::SaveShot(fixture.form, QStringLiteral("result-with-menu"));
}

void TestResults::menuEverywhere() {
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    QVERIFY(fixture.Show());
    const QStringList ours = {QStringLiteral("Как получен результат…"),
                              QStringLiteral("Копировать результат"),
                              QStringLiteral("Печать…"),
                              QStringLiteral("Сохранить в PDF…"),
                              QStringLiteral("Добавить в историю"),
                              QStringLiteral("История…")};

    // Shift+F10, with the focus on the button: the menu opens next to it.
    fixture.form.Command1()->setFocus();
    // The focus is on the button, so the key has to reach the form's own shortcut, and
    // PopupForKeyboard then takes its second branch: a focused widget other than the verdict box.
    QTest::keyClick(fixture.form.Command1(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = OpenMenu();
    QVERIFY(menu);
    QCOMPARE(ActionTexts(menu), ours);
    // The menu opens at the middle of the focused button, so its corner must lie inside the
    // window's frame.
    QVERIFY(fixture.form.frameGeometry().contains(menu->pos()));
    // The keyboard reaches the items: Down, Return runs the second one.
    QApplication::clipboard()->clear();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(QApplication::clipboard()->text().startsWith(
        QStringLiteral("Расчет биологического возраста")));
    CloseMenus();

    // A right click on a label, on the window itself and on the close button.
    for (const char* name : {"Label1", "Label9", "Command1"}) {
        auto* w = fixture.form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY(w);
        // These widgets have no event filter of their own. The event is ignored by the child and
        // passed up to the form, where ResultMenu catches it, so the loop also proves that none of
        // them keeps the right click to itself.
        QContextMenuEvent click(QContextMenuEvent::Mouse, w->rect().center(),
                                w->mapToGlobal(w->rect().center()));
        QApplication::sendEvent(w, &click);
        QMenu* shown = OpenMenu();
        QVERIFY(shown);
        QCOMPARE(ActionTexts(shown), ours);
        QCOMPARE(shown->accessibleName(), QStringLiteral("Меню результата"));
        CloseMenus();
    }
    // Sent straight to the form, without a child in between. The point is in the form's own
    // coordinates, as Popup expects it.
    QContextMenuEvent onWindow(QContextMenuEvent::Mouse, QPoint(20, 20),
                               fixture.form.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&fixture.form, &onWindow);
    QVERIFY(OpenMenu());
    QCOMPARE(ActionTexts(OpenMenu()), ours);
    CloseMenus();
}

void TestResults::verdictBoxMenuKeepsEditItems() {
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    QVERIFY(fixture.Show());
    // The Menu key: the keyboard's context menu event goes to the focused verdict box.
    QPlainTextEdit* text = fixture.form.Text1();
    // The reason given is what counts: for Keyboard the filter drops the event's position and
    // opens the menu at the text cursor, through PopupForKeyboard.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          text->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(text, &key);
    QMenu* menu = OpenMenu();
    QVERIFY(menu);
    const QStringList texts = ActionTexts(menu);
    // The box's standard items first (copy, select all), ours after them.
    std::unique_ptr<QMenu> standard(text->createStandardContextMenu());
    // The box hands out a new standard menu on each call and the caller owns it, hence the
    // unique_ptr around this one. It serves only as a list to compare with, so the test does not
    // depend on the toolkit's language.
    const QStringList standardTexts = ActionTexts(standard.get());
    QVERIFY(standardTexts.size() >= 2);
    QCOMPARE(texts.mid(0, standardTexts.size()), standardTexts);
    QCOMPARE(texts.mid(standardTexts.size()),
             QStringList({QStringLiteral("Как получен результат…"),
                          QStringLiteral("Копировать результат"), QStringLiteral("Печать…"),
                          QStringLiteral("Сохранить в PDF…"), QStringLiteral("Добавить в историю"),
                          QStringLiteral("История…")}));
    CloseMenus();
    // A right click on the text itself.
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(10, 10),
                            text->viewport()->mapToGlobal(QPoint(10, 10)));
    // Sent to the viewport, because that is where the mouse meets the text of a scrolling widget.
    // ResultMenu filters the viewport as well as the box, and both ways must lead to the same list
    // of items.
    QApplication::sendEvent(text->viewport(), &mouse);
    QVERIFY(OpenMenu());
    QCOMPARE(ActionTexts(OpenMenu()), texts);
}

void TestResults::shortcuts() {
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    const struct {
        QAction* action;
        QKeySequence keys;
    } expected[] = {
        {fixture.menu->ExplainAction(), QKeySequence(Qt::Key_F1)},
        {fixture.menu->CopyAction(), QKeySequence(Qt::CTRL | Qt::Key_C)},
        {fixture.menu->PrintAction(), QKeySequence(Qt::CTRL | Qt::Key_P)},
        {fixture.menu->SavePdfAction(), QKeySequence(Qt::CTRL | Qt::Key_S)},
    };
    // Read from the actions before the window is shown, so a wrong key is told apart from a key
    // that is right but does not arrive.
    for (const auto& e : expected) QCOMPARE(e.action->shortcut(), e.keys);
    QVERIFY(fixture.Show());
    // Pressed with the focus in the verdict box, as the window opens.
    QTest::keyClick(fixture.form.Text1(), Qt::Key_F1);
    QCOMPARE(prompter_.modalWindows, QStringList{QStringLiteral("ExplanationWindow")});
    // The prompter's empty answer makes SavePdf stop right after the question: the shortcut and
    // the suggested name are tested and no file is written.
    QTest::keyClick(fixture.form.Text1(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompter_.saveSuggestions.size(), 1);
    QVERIFY(prompter_.saveSuggestions[0].endsWith(QStringLiteral("2026-03-14 09-26.pdf")));
    // This time the focus is on the button. The shortcut belongs to the whole window, so it must
    // work from here as it does from the verdict box. With no output file set, the print dialog
    // counts as cancelled.
    QTest::keyClick(fixture.form.Command1(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(prompter_.printAsked, 1);
    // Without a store the history items are there but switched off.
    ui::ResultForm other;
    // Lives on the stack although the form is its parent. Declared after the form, it is destroyed
    // first and takes itself off the form's list of children, so it is not deleted twice.
    ui::ResultMenu none(other, Record(core::Assessment{}), prompter_, nullptr);
    QVERIFY(!none.AddToHistoryAction()->isEnabled());
    QVERIFY(!none.HistoryAction()->isEnabled());
    QVERIFY(none.ExplainAction()->isEnabled());
}

void TestResults::copyWholeOrSelection() {
    FakeHistoryStore store;
    const ui::ResultRecord record = Record(core::Assessment{});
    ResultFixture fixture(record, prompter_, &store);
    QVERIFY(fixture.Show());
    QPlainTextEdit* text = fixture.form.Text1();
    QApplication::clipboard()->clear();
    // Nothing is selected, so eventFilter keeps the box from claiming the key and the window's
    // action copies the whole report. Clearing the clipboard first rules out text left by an
    // earlier copy.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), ui::ReportText(ui::MakeReport(record)));

    // Now the box has a selection and claims Ctrl+C, so the key arrives as an ordinary key press.
    // The filter turns that into CopyResult, which must copy the selected text and not the report.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text->toPlainText());
    // The menu item copies the selection too, from wherever the focus is.
    fixture.form.Command1()->setFocus();
    // The selection outlives the loss of focus, and CopyResult looks at the selection alone, so
    // the action still copies the verdict text.
    QApplication::clipboard()->clear();
    fixture.menu->CopyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), text->toPlainText());
}

void TestResults::explanationFigures_data() {
    QTest::addColumn<core::Assessment>("record");
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("difference");
    QTest::addColumn<int>("band");
    // The minus sign U+2212 stands for subtraction and is put in for both %1 marks of a line.
    // Negative values keep a plain hyphen, and SignedNumbers relies on that difference.
    const QString m = QStringLiteral("\u2212");
    // 2,16 + 24,20 + 27 less 1,50 and 0,45 makes 51,41, which is 20,23 above the due age of 31,18
    // and so in band 5. Products show two decimals, while the constant 27 stays as it is.
    QTest::newRow("male defaults")
        << core::Assessment{}
        << QStringList{QStringLiteral("Баллы опросника: 3 × 0,72 = 2,16"),
                       QStringLiteral("Систолическое давление: 110 мм рт. ст. × 0,22 = 24,20"),
                       QStringLiteral("Постоянное слагаемое: 27"),
                       QStringLiteral("Задержка дыхания: 10 сек × 0,15 = 1,50, вычитается"),
                       QStringLiteral("Время на одной ноге: 3 сек × 0,15 = 0,45, вычитается")}
        << QStringLiteral("Биологический возраст = 2,16 + 24,20 + 27 %1 1,50 %1 0,45 = 51,41")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 20 лет × 0,629 + 18,6 = 12,58 + 18,6 = 31,18")
        << QStringLiteral("Разница = биологический %1 должный = 51,41 %1 31,18 = 20,23").arg(m)
        << 5;
    // The opposite end: 37,70 is 9,205 below the due age, band 1. It also covers a score of 0,
    // whose term is still listed as 0,00, and a third decimal, shown only where it is needed:
    // 28,305 and 46,905 beside 37,70.
    QTest::newRow("male slowed")
        << MaleRecord(0, 110, 60, 30, 45)
        << QStringList{QStringLiteral("Баллы опросника: 0 × 0,72 = 0,00"),
                       QStringLiteral("Систолическое давление: 110 мм рт. ст. × 0,22 = 24,20"),
                       QStringLiteral("Постоянное слагаемое: 27"),
                       QStringLiteral("Задержка дыхания: 60 сек × 0,15 = 9,00, вычитается"),
                       QStringLiteral("Время на одной ноге: 30 сек × 0,15 = 4,50, вычитается")}
        << QStringLiteral("Биологический возраст = 0,00 + 24,20 + 27 %1 9,00 %1 4,50 = 37,70")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 45 лет × 0,629 + 18,6 = 28,305 + 18,6 = 46,905")
        << QStringLiteral("Разница = биологический %1 должный = 37,70 %1 46,905 = -9,205").arg(m)
        << 1;
    // 56,15 against 56,34 is just below zero, while the default woman further down is 0,15 above
    // it. Both must land in band 3, so the middle band is tried from either side.
    QTest::newRow("male as expected")
        << MaleRecord(5, 140, 30, 5, 60)
        << QStringList{QStringLiteral("Баллы опросника: 5 × 0,72 = 3,60"),
                       QStringLiteral("Систолическое давление: 140 мм рт. ст. × 0,22 = 30,80"),
                       QStringLiteral("Постоянное слагаемое: 27"),
                       QStringLiteral("Задержка дыхания: 30 сек × 0,15 = 4,50, вычитается"),
                       QStringLiteral("Время на одной ноге: 5 сек × 0,15 = 0,75, вычитается")}
        << QStringLiteral("Биологический возраст = 3,60 + 30,80 + 27 %1 4,50 %1 0,75 = 56,15")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 60 лет × 0,629 + 18,6 = 37,74 + 18,6 = 56,34")
        << QStringLiteral("Разница = биологический %1 должный = 56,15 %1 56,34 = -0,19").arg(m)
        << 3;
    // The opening of the pulse pressure line, the same in all three rows for women. The figures
    // that follow it are the difference of the two pressures, so 110 and 80 appear as 30.
    const QString pulse =
        QStringLiteral("Пульсовое давление (систолическое %1 диастолическое): ").arg(m);
    QTest::newRow("female defaults")
        << FemaleRecord(3, 110, 80, 65, 3, 20)
        << QStringList{QStringLiteral("Баллы опросника: 3 × 0,7 = 2,10"),
                       pulse + QStringLiteral("30 мм рт. ст. × 0,42 = 12,60"),
                       QStringLiteral("Постоянное слагаемое: 1,46, вычитается"),
                       QStringLiteral("Масса тела: 65 кг × 0,25 = 16,25"),
                       QStringLiteral("Время на одной ноге: 3 сек × 0,14 = 0,42, вычитается")}
        << QStringLiteral("Биологический возраст = 2,10 + 12,60 %1 1,46 + 16,25 %1 0,42 = 29,07")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 20 лет × 0,581 + 17,3 = 11,62 + 17,3 = 28,92")
        << QStringLiteral("Разница = биологический %1 должный = 29,07 %1 28,92 = 0,15").arg(m) << 3;
    // Pulse pressure is 150 less 90, or 60, and brings 25,20. The result is 4,11 above the due age
    // and falls in band 4, between the middle band and the default man's band 5.
    QTest::newRow("female accelerated")
        << FemaleRecord(10, 150, 90, 80, 2, 50)
        << QStringList{QStringLiteral("Баллы опросника: 10 × 0,7 = 7,00"),
                       pulse + QStringLiteral("60 мм рт. ст. × 0,42 = 25,20"),
                       QStringLiteral("Постоянное слагаемое: 1,46, вычитается"),
                       QStringLiteral("Масса тела: 80 кг × 0,25 = 20,00"),
                       QStringLiteral("Время на одной ноге: 2 сек × 0,14 = 0,28, вычитается")}
        << QStringLiteral("Биологический возраст = 7,00 + 25,20 %1 1,46 + 20,00 %1 0,28 = 50,46")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 50 лет × 0,581 + 17,3 = 29,05 + 17,3 = 46,35")
        << QStringLiteral("Разница = биологический %1 должный = 50,46 %1 46,35 = 4,11").arg(m) << 4;
    // A diastolic pressure above the systolic makes the pulse pressure 40 less 240, or -200, and
    // its term -84,00. A negative addend keeps its plus sign and stands in brackets. The
    // difference of -96,45 gives band 0, whose verdict is the "Нет описания." that historyCsv
    // expects for the same inputs.
    QTest::newRow("female inverted pressure")
        << FemaleRecord(3, 40, 240, 65, 3, 20)
        << QStringList{QStringLiteral("Баллы опросника: 3 × 0,7 = 2,10"),
                       pulse + QStringLiteral("-200 мм рт. ст. × 0,42 = -84,00"),
                       QStringLiteral("Постоянное слагаемое: 1,46, вычитается"),
                       QStringLiteral("Масса тела: 65 кг × 0,25 = 16,25"),
                       QStringLiteral("Время на одной ноге: 3 сек × 0,14 = 0,42, вычитается")}
        << QStringLiteral(
               "Биологический возраст = 2,10 + (-84,00) %1 1,46 + 16,25 %1 0,42 = -67,53")
               .arg(m)
        << QStringLiteral(
               "Должный биологический возраст = 20 лет × 0,581 + 17,3 = 11,62 + 17,3 = 28,92")
        << QStringLiteral("Разница = биологический %1 должный = -67,53 %1 28,92 = -96,45").arg(m)
        << 0;
}

void TestResults::explanationFigures() {
    QFETCH(core::Assessment, record);
    QFETCH(QStringList, terms);
    QFETCH(QString, sum);
    QFETCH(QString, due);
    QFETCH(QString, difference);
    QFETCH(int, band);
    core::AgeBreakdown breakdown;
    // The breakdown is an output of this call, so it has to come before Explain, which turns the
    // same figures into sentences.
    const core::AgeResult result = core::ComputeAges(record, breakdown);
    const ui::Explanation e = ui::Explain(breakdown, result);
    QCOMPARE(e.terms, terms);
    QCOMPARE(e.sum, sum);
    QCOMPARE(e.due, due);
    QCOMPARE(e.difference, difference);
    QCOMPARE(e.formulaTitle, record.Sex == core::Gender::Male
                                 ? QStringLiteral("Формула для мужчин")
                                 : QStringLiteral("Формула для женщин"));

    // What a reader can check with pencil and paper: the figures add up to what is shown.
    QList<qint64> figures = SignedNumbers(e.sum.section(QLatin1Char('='), 1));
    // The list holds what follows the first equals sign: for the default man 21600, 242000,
    // 270000, -15000, -4500 and, last, the total 514100. Taking the total off leaves the addends.
    // Whole ten-thousandths are added, so no floating-point error can hide a difference.
    const qint64 total = figures.takeLast();
    qint64 added = 0;
    for (qint64 f : figures) added += f;
    QCOMPARE(added, total);
    QCOMPARE(total, result.BiologicalAge.Raw());
    // Sections count from 0, so number 2 skips both worded sides and leaves "51,41 − 31,18 =
    // 20,23". It is read as 514100, -311800 and 202300, which is why the first two are added and
    // not subtracted.
    const QList<qint64> diff = SignedNumbers(e.difference.section(QLatin1Char('='), 2));
    QCOMPARE(diff.size(), 3);
    QCOMPARE(diff[0] + diff[1], diff[2]);
    QCOMPARE(diff[2], result.AgeDifference.Raw());
    // The note on rounding must show both ends: the result to four places and the exact value of
    // the floating-point sum it was rounded from.
    QVERIFY2(e.rounding.contains(ui::Decimal(result.BiologicalAge, 4)), qPrintable(e.rounding));
    QVERIFY(e.rounding.contains(
        QString::fromStdString(core::ExactDoubleText(breakdown.biologicalSum))));

    // Exactly the person's band is marked, and it is the result's.
    int marked = 0;
    for (const ui::ExplanationBand& b : e.bands) {
        if (!b.current) continue;
        ++marked;
        QCOMPARE(b.band, band);
        QCOMPARE(b.title, ui::VerdictTitle(result.AgeBand));
    }
    // The loop checks only bands that are marked and would pass with none, so the count is needed
    // too. The list has six bands because band 0 is among them.
    QCOMPARE(marked, 1);
    QCOMPARE(e.bands.size(), 6);
    QCOMPARE(e.notes.size(), 3);
    QVERIFY(e.notes[0].contains(QStringLiteral("популяционная регрессия")));
    QVERIFY(e.notes[1].contains(QStringLiteral("не диагноз")));
    // The strongest input first: systolic pressure for men, pulse pressure for women.
    QVERIFY2(e.notes[2].startsWith(
                 record.Sex == core::Gender::Male
                     ? QStringLiteral("Сильнее всего результат меняют: систолическое давление "
                                      "(каждые 10 мм рт. ст. прибавляют 2,2 года)")
                     : QStringLiteral("Сильнее всего результат меняют: пульсовое давление (каждые "
                                      "10 мм рт. ст. прибавляют 4,2 года)")),
             qPrintable(e.notes[2]));
}

void TestResults::explanationWindow() {
    FakeHistoryStore store;
    const ui::ResultRecord record = Record(FemaleRecord(10, 150, 90, 80, 2, 50));
    ResultFixture fixture(record, prompter_, &store);
    QString shown;
    qint64 openMs = -1;
    QElapsedTimer timer;
    // Runs in place of the modal loop that ExplanationWindow would otherwise enter. A failed check
    // in here leaves only the lambda, not the test; shown then stays empty, so the searches after
    // Explain fail as well.
    prompter_.onModal = [&](QDialog& dialog) {
        auto* window = qobject_cast<ui::ExplanationWindow*>(&dialog);
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        openMs = timer.elapsed();
        QCOMPARE(window->windowTitle(), QStringLiteral("Как получен результат"));
        QCOMPARE(QApplication::focusWidget(), window->Text());
        shown = window->Text()->toPlainText();
        ui::testing::SaveShot(*window, QStringLiteral("explanation"));
        auto* close = window->findChild<QPushButton*>(QStringLiteral("CloseButton"));
        QCOMPARE(close->text(), QStringLiteral("Закрыть"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!window->isVisible());
    };
    // Started right before the call, so that openMs covers making the report, building the window
    // and its first appearance. The time is only logged; no limit is set on it.
    timer.start();
    fixture.menu->Explain();
    QCOMPARE(prompter_.modalWindows, QStringList{QStringLiteral("ExplanationWindow")});
    // Built again from the same record, apart from the menu, so the window is compared with the
    // explanation itself and not with the text it was given.
    const ui::Explanation e = ui::Explain(record.breakdown, record.result);
    for (const QString& line : e.terms) QVERIFY2(shown.contains(line), qPrintable(line));
    QVERIFY(shown.contains(e.sum));
    QVERIFY(shown.contains(e.due));
    QVERIFY(shown.contains(QStringLiteral("Ваш результат")));
    qInfo("explanation window shown in %lld ms", openMs);
}

void TestResults::reportText() {
    // Score 2 marks statements 0 and 1. Statement 3 is added and 25 taken back out below, so the
    // list must run 0, 1, 3 and then the positive ones, with 25 absent. The expected block of
    // bullets has exactly that order.
    core::Assessment a = FemaleRecord(2, 150, 90, 80, 2, 50);
    a.Statements[3] = true;    // "У меня ухудшилось зрение"
    a.Statements[25] = false;  // "Я работоспособен..." left unmarked
    const ui::ResultRecord record = Record(a, QStringLiteral("Анна"));
    const QString text = ui::ReportText(ui::MakeReport(record));
    const QStringList expected = {
        QStringLiteral("Расчет биологического возраста\n14.03.2026 09:26\nСохранение: Анна\n"),
        QStringLiteral("Пол: женский"),
        QStringLiteral("Календарный возраст: 50 лет"),
        QStringLiteral("Масса тела: 80 кг"),
        QStringLiteral("Артериальное давление: 150 / 90 мм рт. ст."),
        QStringLiteral(
            "Задержка дыхания после полного вдоха: 10 сек (в формулу для женщин не входит)"),
        QStringLiteral("На одной ноге с закрытыми глазами: 2 сек"),
        QStringLiteral("Состояние здоровья: удовлетворительное"),
        QStringLiteral("- Меня беспокоит головная боль\n- Я легко просыпаюсь от любого шума\n- "
                       "У меня ухудшилось зрение\n- Я бываю на пляже\n- Бывают периоды, когда я"),
        QStringLiteral("Должный биологический возраст: ") +
            QString::fromStdString(record.result.DueBiologicalAgeText) + QStringLiteral(" ("),
        QStringLiteral("Биологический возраст: ") +
            QString::fromStdString(record.result.BiologicalAgeText) + QStringLiteral(" ("),
        QStringLiteral("Вывод: ") + ui::VerdictTitle(record.result.AgeBand) + QLatin1Char('\n') +
            ui::VerdictDescription(record.result.AgeBand),
        QStringLiteral("Как получен результат\nФормула для женщин:"),
        ui::Explain(record.breakdown, record.result).sum,
        QStringLiteral("не диагноз"),
    };
    // Parts are looked for one by one, so their order in the whole text is not tested; only lines
    // joined by a line break inside one part must follow each other.
    for (const QString& part : expected) QVERIFY2(text.contains(part), qPrintable(part));
    QVERIFY(!text.contains(QStringLiteral("Я работоспособен")));
    // No preset: no preset line. Men: the body mass is what the formula leaves out.
    const QString male = ui::ReportText(ui::MakeReport(Record(core::Assessment{})));
    QVERIFY(!male.contains(QStringLiteral("Сохранение:")));
    QVERIFY(male.contains(QStringLiteral("Масса тела: 65 кг (в формулу для мужчин не входит)")));
    QVERIFY(male.contains(QStringLiteral("Отмеченные утверждения\nнет\n")));
}

void TestResults::pdfHoldsTheResult() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("результат.pdf"));
    // An earlier file of that name is replaced whole.
    {
        // The inner scope closes the file before SavePdf runs, so its content is on disk and
        // nothing holds it open when the new file takes its place.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    prompter_.saveAnswer = path;
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}, QStringLiteral("Пётр")), prompter_, &store);
    QElapsedTimer timer;
    timer.start();
    fixture.menu->SavePdf();
    qInfo("PDF written in %lld ms", timer.elapsed());
    QVERIFY2(prompter_.errors.isEmpty(), qPrintable(prompter_.errors.join(QLatin1Char('\n'))));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/FontFile2"));          // the fonts travel with the file
    QVERIFY(bytes.contains("/MediaBox [0 0 595"));  // A4
    RenderPdfShot(path, QStringLiteral("report-pdf"));
    // Placed after the checks on the raw bytes, so those still run on a machine without the tool.
    if (kPdfText.isEmpty()) QSKIP("pdftotext is not installed");
    // The tool keeps the page layout with its runs of spaces and line ends. Reducing each run to
    // one space lets a phrase be found even where the page breaks its line.
    const QString text = PdfText(path).simplified();
    for (const QString& part :
         {QStringLiteral("Расчет биологического возраста"), QStringLiteral("Пётр"),
          QStringLiteral("Календарный возраст: 20 лет"),
          QStringLiteral("Должный биологический возраст: 31 год (31,18)"),
          QStringLiteral("Биологический возраст: 51 год (51,41)"),
          QStringLiteral("Ускоренное старение."),
          QStringLiteral("Систолическое давление: 110 мм рт. ст. × 0,22 = 24,20")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
}

void TestResults::pdfIsSetInOneFamily_data() {
    QTest::addColumn<ui::ResultRecord>("record");
    QTest::newRow("a man, the start values") << Record(core::Assessment{});
    core::Assessment woman = FemaleRecord(3, 150, 90, 80, 2, 50);
    // Two more marks, one among the statements that score and one among the positive ones, so that
    // text from both ends of the list is set in the PDF.
    woman.Statements[3] = true;
    woman.Statements[25] = true;
    QTest::newRow("a woman from a preset, statements marked")
        << Record(woman, QStringLiteral("Анна Петровна"));
}

void TestResults::pdfIsSetInOneFamily() {
    QFETCH(ui::ResultRecord, record);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
    if (tool.isEmpty()) QSKIP("pdffonts is not installed");
    if (!ui::EnsureTahoma()) QSKIP("no Tahoma on this system");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        // The file has to be closed before the outside tool reads it, hence the block around it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(ui::WriteReportPdf(ui::MakeReport(record), file));
    }
    QProcess fonts;
    fonts.start(tool, {path});
    QVERIFY(fonts.waitForFinished(20000));
    // name, type, encoding, embedded, subset, unicode, object, generation; below two header lines
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 8, qPrintable(line));
        names << fields.first();
        // Counted from the end, because the type may contain a space and shift the columns. A line
        // "ABCDEF+Tahoma CID TrueType Identity-H yes yes yes 10 0" has nine fields, and the fifth
        // from the end, index 4, is the embedded column.
        QCOMPARE(fields.at(fields.size() - 5), QStringLiteral("yes"));  // embedded
    }
    // One family: Tahoma's regular face (made bold for the bold lines) or, where the system has
    // one, its own bold beside it; no other font stands in for a glyph Tahoma lacks.
    names.sort();
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QVERIFY2(name.startsWith(names.first()), qPrintable(names.join(QStringLiteral(", "))));
        QVERIFY2(name.contains(QStringLiteral("Tahoma")), qPrintable(name));
    }
    RenderPdfShot(path, QStringLiteral("report-pdf-fonts"));
}

void TestResults::pdfFailureIsReported() {
    QTemporaryDir dir;
    // The folder in this path does not exist, so the PDF is made in memory as usual and only the
    // writing fails.
    prompter_.saveAnswer = dir.filePath(QStringLiteral("нет такой папки/отчет.pdf"));
    // No store is passed, since saving a PDF must work without a history.
    ResultFixture fixture(Record(core::Assessment{}), prompter_, nullptr);
    fixture.menu->SavePdf();
    QCOMPARE(prompter_.errors.size(), 1);
    QVERIFY(prompter_.errors[0].startsWith(QStringLiteral("Не удалось сохранить файл «")));
    QVERIFY(!QFile::exists(prompter_.saveAnswer));
    // Cancelling the dialog writes nothing and says nothing.
    prompter_.saveAnswer.clear();
    prompter_.errors.clear();
    fixture.menu->SavePdf();
    QVERIFY(prompter_.errors.isEmpty());
}

void TestResults::fileErrorsSayWhy_data() {
    QTest::addColumn<bool>("pdf");  // the report as a PDF, or the history as CSV
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // Both exports go through the same three failures, six rows in all, so the PDF and the CSV
    // must give the same reasons in the same words.
    for (const bool pdf : {true, false}) {
        const char* what = pdf ? "PDF" : "CSV";
        QTest::addRow("%s, no such folder", what) << pdf << "missing"
                                                  << "файл или папка не найдены";
        QTest::addRow("%s, a file where a folder should be", what)
            << pdf << "not a folder"
            << "часть пути не является папкой";
        QTest::addRow("%s, over the file-size limit", what) << pdf << "limit"
                                                            << "файл слишком велик";
    }
}

// Whatever the locale, the reason is the system's, in Russian; an earlier file stays whole.
void TestResults::fileErrorsSayWhy() {
    QFETCH(bool, pdf);
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(pdf ? QStringLiteral("отчет.pdf") : QStringLiteral("история.csv"));
    if (how == u"missing") {
        path = dir.filePath(QStringLiteral("нет такой папки/") + QFileInfo(path).fileName());
    } else if (how == u"not a folder") {
        // A plain file takes the place of a folder in the path. Opening something beneath it fails
        // for another reason than a missing folder does, and the user must be told which it was.
        QFile file(dir.filePath(QStringLiteral("файл")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        path = file.fileName() + u'/' + QFileInfo(path).fileName();
    } else {
        // Only the size limit row has an earlier file at the target. It is closed at the end of
        // this branch, before any limit is set, so its three bytes are written in full.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    prompter_.saveAnswer = path;
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime::currentDateTime(), core::Assessment{}));
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter_);
    {
        // A limit of a few bytes, as `ulimit -f` sets it; SIGXFSZ ignored as the program does.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // By default the system ends a process that writes past the limit. With the signal ignored
        // the write fails with EFBIG instead, and that becomes the reason in the message.
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        if (how == u"limit") {
            rlimit small = saved;
            // Only the soft limit is lowered, so the process may raise it again afterwards. The
            // block holds no check that could return early, so the limit and the signal handler
            // are put back before anything can fail.
            small.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        if (pdf)
            fixture.menu->SavePdf();
        else
            window.ExportCsv();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous);
    }
    // The whole message is compared, with the path in the platform's own notation. As a list of
    // one it also shows that the failure was reported only once.
    QCOMPARE(prompter_.errors,
             QStringList{QStringLiteral("Не удалось сохранить файл «") +
                         QDir::toNativeSeparators(path) + QStringLiteral("»: ") + reason + u'.'});
    if (how == u"limit") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Besides the untouched old file nothing may remain: a partly written file beside the
        // target would appear in this listing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    }
}

void TestResults::printing() {
    QTemporaryDir dir;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, nullptr);
    fixture.menu->Print();  // cancelled
    QCOMPARE(prompter_.printAsked, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    // From here on AskPrint accepts and sends the pages to this file, so the second call goes the
    // whole way through the module's printing.
    prompter_.printToFile = dir.filePath(QStringLiteral("printed.pdf"));
    fixture.menu->Print();
    QVERIFY(prompter_.errors.isEmpty());
    QVERIFY(QFileInfo(prompter_.printToFile).size() > 1000);
    // The size check above needs no tool and has already run; only reading the text back is
    // skipped.
    if (kPdfText.isEmpty()) QSKIP("pdftotext is not installed");
    QVERIFY(PdfText(prompter_.printToFile).contains(QStringLiteral("Ускоренное старение.")));
}

void TestResults::addToHistory() {
    FakeHistoryStore store;
    const ui::ResultRecord record = Record(MaleRecord(5, 140, 30, 5, 60));
    {
        // Spaces on both sides show that AskName trims the answer: the entry, the message and
        // HistoryName below all carry the bare name.
        prompter_.textAnswer = QStringLiteral("  Иван  ");
        ResultFixture fixture(record, prompter_, &store, QStringLiteral("Пётр"));
        fixture.menu->AddToHistoryAction()->trigger();
        // Asked, offering the name given last time.
        QCOMPARE(prompter_.textQuestions.size(), 1);
        QVERIFY(prompter_.textQuestions[0].endsWith(QStringLiteral("[Пётр]")));
        QCOMPARE(store.entries.size(), 1);
        const presets::HistoryEntry& e = store.entries[0];
        QCOMPARE(e.name, QStringLiteral("Иван"));
        QCOMPARE(e.takenAt, record.computedAt.toUTC());
        // Equal moments compare equal in any time zone, so the check before this one would pass
        // for local time too. This one makes sure that the stored value really is in UTC.
        QCOMPARE(e.takenAt.timeSpec(), Qt::UTC);
        QCOMPARE(e.inputs.Systolic, 140);
        QCOMPARE(e.inputs.Statements, record.inputs.Statements);
        QCOMPARE(e.biologicalAge, record.result.BiologicalAge);
        QCOMPARE(e.dueBiologicalAge, record.result.DueBiologicalAge);
        // 56,15 against a due age of 56,34 is a difference of -0,19, the middle band, as in the
        // matching row of explanationFigures_data.
        QCOMPARE(e.band, 3);
        QCOMPARE(prompter_.informations,
                 QStringList{QStringLiteral("Результат добавлен в историю «Иван».")});
        QCOMPARE(fixture.menu->HistoryName(), QStringLiteral("Иван"));
        // The same result once only.
        QVERIFY(!fixture.menu->AddToHistoryAction()->isEnabled());
    }
    // A loaded preset names the history without a question.
    prompter_.textQuestions.clear();
    // A new window, because the item of the first one is switched off after its success. Its
    // record carries a preset name, which AddToHistory takes before it thinks of asking.
    ResultFixture preset(Record(core::Assessment{}, QStringLiteral("Анна")), prompter_, &store);
    preset.menu->AddToHistory();
    QVERIFY(prompter_.textQuestions.isEmpty());
    QCOMPARE(store.entries.size(), 2);
    QCOMPARE(store.entries[1].name, QStringLiteral("Анна"));
}

void TestResults::addToHistoryFailureAndCancel() {
    FakeHistoryStore store;
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    prompter_.textAnswer = std::nullopt;  // cancelled
    fixture.menu->AddToHistory();
    // The counter also includes failed attempts, so 0 proves that a cancelled question stops
    // before the store is reached, not merely that nothing was kept.
    QCOMPARE(store.adds, 0);
    QVERIFY(prompter_.errors.isEmpty());

    prompter_.textAnswer = QStringLiteral("Иван");
    store.failWrites = true;
    fixture.menu->AddToHistory();
    QCOMPARE(store.adds, 1);
    QCOMPARE(prompter_.errors.size(), 1);
    // The full stop right after the closing quote matters: the fake's default failure carries no
    // reason of its own, so the general advice on disk space follows instead of a colon and a
    // cause.
    QVERIFY(prompter_.errors[0].startsWith(
        QStringLiteral("Не удалось добавить результат в историю «Иван».")));
    QVERIFY(prompter_.informations.isEmpty());
    // Still offered, so that it can be tried again.
    QVERIFY(fixture.menu->AddToHistoryAction()->isEnabled());
    // The same window tries again with the store working. The name is asked for once more, because
    // a failed attempt does not keep it.
    store.failWrites = false;
    fixture.menu->AddToHistory();
    QCOMPARE(store.entries.size(), 1);
}

void TestResults::historyWindowListsNewestFirst() {
    FakeHistoryStore store;
    const QDateTime start(QDate(2026, 1, 10), QTime(8, 0));
    store.Add(Entry(QStringLiteral("Иван"), start, core::Assessment{}));
    store.Add(Entry(QStringLiteral("Анна"), start.addDays(1), FemaleRecord(3, 110, 80, 65, 3, 20)));
    // Added with day 60 before day 30, so neither the order of adding nor its reverse gives the
    // expected list; only sorting by date does. The entry under the other name must not appear at
    // all.
    store.Add(Entry(QStringLiteral("Иван"), start.addDays(60), MaleRecord(5, 140, 30, 5, 60)));
    store.Add(Entry(QStringLiteral("Иван"), start.addDays(30), MaleRecord(0, 110, 60, 30, 45)));
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter_);
    QCOMPARE(window.windowTitle(), QStringLiteral("История: Иван"));
    QTableView* table = window.Table();
    QAbstractItemModel* model = table->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 5);
    const QStringList header = {QStringLiteral("Дата"), QStringLiteral("Календарный возраст"),
                                QStringLiteral("Биологический возраст"),
                                QStringLiteral("Должный биологический возраст"),
                                QStringLiteral("Вывод")};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), header[c]);
    // Day 60 after 10 January is 11 March and day 30 is 9 February. Ages keep at least two
    // decimals, so 37,70 stands beside 46,905.
    const QStringList rows[] = {
        {QStringLiteral("11.03.2026 08:00"), QStringLiteral("60 лет"), QStringLiteral("56,15"),
         QStringLiteral("56,34"),
         QStringLiteral("Соответствие биологического возраста календарному.")},
        {QStringLiteral("09.02.2026 08:00"), QStringLiteral("45 лет"), QStringLiteral("37,70"),
         QStringLiteral("46,905"), QStringLiteral("Замедленное старение.")},
        {QStringLiteral("10.01.2026 08:00"), QStringLiteral("20 лет"), QStringLiteral("51,41"),
         QStringLiteral("31,18"), QStringLiteral("Ускоренное старение.")},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) QCOMPARE(model->index(r, c).data().toString(), rows[r][c]);
    // To assistive tools each cell is its value with its column's name, since screen readers
    // reading a row say neither the headers nor what a bare 37,70 is; the headers stay the
    // table's column headers.
    QAccessibleTableInterface* grid =
        QAccessible::queryAccessibleInterface(table)->tableInterface();
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 3);
    for (int c = 0; c < 5; ++c) {
        // Row 1 is the middle entry, of 9 February, whose values are compared with rows[1]. The
        // Name is what a screen reader speaks, for example "Биологический возраст: 37,70".
        QAccessibleTableCellInterface* cell = grid->cellAt(1, c)->tableCellInterface();
        QCOMPARE(grid->cellAt(1, c)->text(QAccessible::Name), header[c] + u": "_s + rows[1][c]);
        // The toolkit makes the header cells afresh for each asker and leaves them to it.
        const QList<QAccessibleInterface*> headers = cell->columnHeaderCells();
        // The guard releases the headers at the end of each turn, even when one of the checks
        // below fails and returns from the test early. Registering an interface yields the id that
        // deleting it asks for.
        const auto release = qScopeGuard([&headers] {
            for (QAccessibleInterface* h : headers)
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(h));
        });
        QCOMPARE(headers.size(), qsizetype(1));
        QCOMPARE(headers.first()->text(QAccessible::Name), header[c]);
    }
    // The chart runs from the oldest to the newest.
    QCOMPARE(window.BiologicalSeries()->count(), 3);
    // The chart reverses the table: point 0 is the entry of 10 January, point 2 that of 11 March.
    // Both lines must have a point for every entry.
    QCOMPARE(window.DueSeries()->count(), 3);
    QCOMPARE(window.BiologicalSeries()->at(0).y(), 51.41);
    QCOMPARE(window.BiologicalSeries()->at(2).y(), 56.15);
    QCOMPARE(window.DueSeries()->at(1).y(), 46.905);
    QVERIFY(window.BiologicalSeries()->at(0).x() < window.BiologicalSeries()->at(1).x());
    QCOMPARE(window.ChartView()->accessibleName(),
             QStringLiteral("График биологического возраста"));
    QVERIFY(window.ChartView()->accessibleDescription().startsWith(QStringLiteral("Записей: 3")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(table->currentIndex().row(), 0);
    ui::testing::SaveShot(window, QStringLiteral("history"));
}

void TestResults::historyDelete() {
    FakeHistoryStore store;
    const QDateTime start(QDate(2026, 1, 10), QTime(8, 0));
    for (int i = 0; i < 3; ++i)
        store.Add(Entry(QStringLiteral("Иван"), start.addDays(i), core::Assessment{}));
    store.Add(Entry(QStringLiteral("Анна"), start, core::Assessment{}));
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter_);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The three entries are listed as 12, 11 and 10 January, so row 1 is the one of the 11th,
    // which the question must name.
    window.Table()->selectRow(1);

    // The first try is refused. The question has to name the history and the moment, and all four
    // entries must still be there.
    prompter_.answerYes = false;
    QTest::keyClick(window.Table(), Qt::Key_Delete);
    QCOMPARE(prompter_.questions,
             QStringList{QStringLiteral("Удалить из истории «Иван» запись от 11.01.2026 08:00?")});
    QCOMPARE(store.entries.size(), 4);

    prompter_.answerYes = true;
    window.DeleteButton()->click();
    // Four less one. The window's own list and its chart are checked separately below, since both
    // have to be reloaded after the store has changed.
    QCOMPARE(store.entries.size(), 3);
    QCOMPARE(window.Entries().size(), 2);
    QCOMPARE(window.BiologicalSeries()->count(), 2);
    for (const auto& e : window.Entries()) QVERIFY(e.takenAt != start.addDays(1).toUTC());
    QCOMPARE(store.ForName(QStringLiteral("Анна")).size(), 1);

    // No row is selected anew here, so the error also shows that a row is still selected after the
    // previous deletion. The failed removal must leave the two entries listed.
    store.failWrites = true;
    window.DeleteSelected();
    QCOMPARE(prompter_.errors.size(), 1);
    QVERIFY(prompter_.errors[0].startsWith(QStringLiteral("Не удалось удалить запись")));
    QCOMPARE(window.Entries().size(), 2);
    store.failWrites = false;
    // Two calls empty the list. With nothing left to delete or export, both buttons must switch
    // themselves off.
    window.DeleteSelected();
    window.DeleteSelected();
    QVERIFY(window.Entries().isEmpty());
    QVERIFY(!window.DeleteButton()->isEnabled());
    QVERIFY(!window.ExportButton()->isEnabled());
}

void TestResults::historyCsv() {
    FakeHistoryStore store;
    // The seconds are there on purpose: the CSV writes them, while the table and the report stop
    // at minutes. The name below holds quotes, semicolons and a leading equals sign, each of which
    // needs its own treatment in the file.
    const QDateTime when(QDate(2026, 2, 1), QTime(10, 5, 7));
    store.Add(Entry(QStringLiteral("=HYPERLINK(\"x\";\"y\")"), when, core::Assessment{}));
    store.Add(Entry(QStringLiteral("=HYPERLINK(\"x\";\"y\")"), when.addDays(1),
                    FemaleRecord(3, 40, 240, 65, 3, 20)));
    const QString name = store.entries[0].name;
    const QByteArray csv = ui::HistoryCsv(store.ForName(name));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // The three bytes checked above are cut off, so the first header starts with its first letter.
    // Lines end in a carriage return and a line feed, and the last one does too, which leaves an
    // empty piece after the split.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);  // header, two rows, the empty end
    QVERIFY(lines[0].startsWith(QStringLiteral("Дата и время;Имя;Пол;Календарный возраст, лет;")));
    // Fourteen separators make fifteen columns. The header is counted because the semicolons
    // inside the quoted name would spoil the count in a data row.
    QCOMPARE(lines[0].count(QLatin1Char(';')), 14);
    // Newest first; the name cannot run as a formula and its quotes and ";" are quoted.
    QCOMPARE(
        lines[1],
        QStringLiteral("2026-02-02 10:05:07;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";женский;20;65;40;"
                       "240;10;3;удовлетворительное;3;-67,53;28,92;-96,45;Нет описания."));
    QCOMPARE(
        lines[2],
        QStringLiteral("2026-02-01 10:05:07;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";мужской;20;65;110;"
                       "80;10;3;удовлетворительное;3;51,41;31,18;20,23;Ускоренное старение."));

    // Through the window: the file is written whole where the user chose.
    QTemporaryDir dir;
    prompter_.saveAnswer = dir.filePath(QStringLiteral("история.csv"));
    ui::HistoryWindow window(store, name, prompter_);
    // Goes through the button, so its connection is tested along with the export itself.
    window.ExportButton()->click();
    QCOMPARE(prompter_.saveSuggestions.size(), 1);
    // The suggested file name carries no character a file system refuses.
    QVERIFY(QFileInfo(prompter_.saveSuggestions[0]).fileName() ==
            QStringLiteral("История =HYPERLINK(_x_;_y_).csv"));
    QFile file(prompter_.saveAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte what HistoryCsv returns, so the window writes the same entries in the same
    // order and adds nothing to them.
    QCOMPARE(file.readAll(), csv);
    prompter_.saveAnswer = dir.filePath(QStringLiteral("нет/история.csv"));
    window.ExportCsv();
    QCOMPARE(prompter_.errors.size(), 1);
}

void TestResults::historyEmptyAndOpenedFromResult() {
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime::currentDateTime(), core::Assessment{}));
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    QStringList titles;
    int rows = -1;
    // Stands in for running each dialog modally and notes its title and number of entries. The
    // window is not shown here, so isVisibleTo is used: it tells whether the label would appear
    // once its window does.
    prompter_.onModal = [&](QDialog& dialog) {
        titles << dialog.windowTitle();
        if (auto* w = qobject_cast<ui::HistoryWindow*>(&dialog)) {
            rows = int(w->Entries().size());
            auto* empty = w->findChild<QLabel*>(QStringLiteral("EmptyLabel"));
            QCOMPARE(empty->isVisibleTo(w), rows == 0);
        }
    };
    // Nothing is stored under this name. The window must still open, with no rows and with its
    // label for an empty history.
    prompter_.textAnswer = QStringLiteral("Мария");
    fixture.menu->ShowHistory();
    QCOMPARE(titles, QStringList{QStringLiteral("История: Мария")});
    QCOMPARE(rows, 0);
    // After adding, the history opens for that name without asking again.
    prompter_.textAnswer = QStringLiteral("Иван");
    // Asks once more, since the name given to ShowHistory above is not kept. This time it is kept,
    // because an entry was written under it.
    fixture.menu->AddToHistory();
    prompter_.textQuestions.clear();
    fixture.menu->ShowHistory();
    QVERIFY(prompter_.textQuestions.isEmpty());
    QCOMPARE(titles.last(), QStringLiteral("История: Иван"));
    // The entry put into the store at the start and the one just added.
    QCOMPARE(rows, 2);
}

// What the store says went wrong reaches the user: a history that could not be read is not
// shown as an empty one, and a held file is named as the reason a result was not kept.
void TestResults::historyStoreFailuresSayWhy() {
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime::currentDateTime(), core::Assessment{}));
    // Set after the entry was added, so the store does hold something under the name; the empty
    // list below comes from the failed read alone. The failure also carries the path the damaged
    // file was moved to, which the message must pass on.
    store.readFailure = {presets::StoreFailure::Kind::Damaged, 0,
                         QStringLiteral("/дом/Quelvo_Programming.sqlite.damaged-1")};
    {
        ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter_);
        QCOMPARE(prompter_.errors,
                 QStringList{QStringLiteral("Не удалось прочитать историю «Иван»: ") +
                             presets::FailureReason(store.readFailure) + u'.'});
        QVERIFY(prompter_.errors.first().contains(store.readFailure.setAside));
        // No entries are known, so exporting is off too, yet the label must not claim that the
        // history is empty. Its text tells the two cases apart.
        QVERIFY(window.Entries().isEmpty());
        QVERIFY(!window.ExportButton()->isEnabled());
        auto* empty = window.findChild<QLabel*>(QStringLiteral("EmptyLabel"));
        QCOMPARE(empty->text(), QStringLiteral("Историю «Иван» прочитать не удалось."));
    }
    prompter_.errors.clear();
    store.readFailure = {};
    store.failWrites = true;
    // Unlike the fake's default failure this one gives a reason, so the message goes on with a
    // colon and the cause in place of the general advice.
    store.writeFailure = {presets::StoreFailure::Kind::Busy, 0, {}};
    ResultFixture fixture(Record(core::Assessment{}), prompter_, &store);
    prompter_.textAnswer = QStringLiteral("Иван");
    fixture.menu->AddToHistory();
    QCOMPARE(prompter_.errors,
             QStringList{QStringLiteral("Не удалось добавить результат в историю «Иван»: файл "
                                        "сохранений занят другой программой; попробуйте ещё "
                                        "раз, когда она его освободит.")});
    QVERIFY(prompter_.informations.isEmpty());
}

// The program's own stores: presets and history in one database.
void TestResults::mainWindowWiring() {
    QTemporaryDir config;
    // Both stores work on one database in a temporary folder, so the test never touches the user's
    // own data.
    presets::UserStores stores = presets::OpenUserStores(config.path());
    QVERIFY(stores.history);
    ui::Form1 form(std::move(stores.settings));
    // The form takes ownership, but moving a unique_ptr does not move the object it points to, so
    // the reference stays good as long as the form keeps this prompter.
    auto owned = std::make_unique<DialogPrompter>();
    DialogPrompter& prompter = *owned;
    form.setPrompter(std::move(owned));
    form.setHistoryStore(std::move(stores.history));
    // Taken from the form, because the pointer in stores is empty after the move.
    presets::HistoryStore& store = *form.historyStore();
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Calculate, add under an asked name; the next calculation offers that name again.
    prompter.textAnswer = QStringLiteral("Иван");
    // Acts as the user in each result window: it finds the item by its caption and triggers it.
    // Other dialogs pass by untouched.
    prompter.onModal = [](QDialog& dialog) {
        if (dialog.objectName() != QLatin1String("ResultForm")) return;
        for (QAction* a : dialog.actions())
            if (a->text() == QStringLiteral("Добавить в историю")) a->trigger();
    };
    // Two calculations without a preset. Each result window is a new one with no history name of
    // its own, so the second question can start with the first answer only if the main window
    // handed it on.
    form.Command1_Click();
    form.Command1_Click();
    QCOMPARE(store.ForName(QStringLiteral("Иван")).size(), 2);
    QCOMPARE(prompter.textQuestions.size(), 2);
    QVERIFY(prompter.textQuestions[1].endsWith(QStringLiteral("[Иван]")));
    QVERIFY(prompter.errors.isEmpty());
    // Stored whole: the inputs and the results come back as they went in.
    const presets::HistoryEntry kept = store.ForName(QStringLiteral("Иван")).first();
    // The default inputs and their result from explanationFigures_data, read back from the
    // database. Raw values are ten-thousandths, so 514100 is 51,41 and 311800 is 31,18.
    QCOMPARE(kept.inputs.Systolic, 110);
    QCOMPARE(kept.biologicalAge.Raw(), 514100);
    QCOMPARE(kept.dueBiologicalAge.Raw(), 311800);
    QCOMPARE(kept.band, 5);
    QFile database(config.filePath(QStringLiteral("Quelvo_Programming/Quelvo_Programming.sqlite")));
    QVERIFY(database.exists());
    QCOMPARE(database.permissions() & 0x0077, QFileDevice::Permissions());  // owner only

    // A saved preset names the history; deleting the preset keeps the history.
    auto* box = form.findChild<ui::PresetBox*>(QStringLiteral("Combo2"));
    box->setText(QStringLiteral("Анна"));
    // Saves the present inputs as a preset under the typed name, which also makes it the loaded
    // one. The next result window then takes its name from it, and the number of questions stays
    // at two.
    emit form.findChild<controls::Command*>(QStringLiteral("Command2"))->Click();
    QCOMPARE(form.LoadedPresetName(), QStringLiteral("Анна"));
    form.Command1_Click();
    QCOMPARE(store.ForName(QStringLiteral("Анна")).size(), 1);
    QCOMPARE(prompter.textQuestions.size(), 2);

    // Another name typed over it: that is someone else, to be asked for.
    box->setText(QStringLiteral("Ольга"));
    // The loaded name follows the text in the box: it is empty for a name that is no preset and
    // comes back when the preset's name is typed again.
    QVERIFY(form.LoadedPresetName().isEmpty());
    box->setText(QStringLiteral("Анна"));
    QCOMPARE(form.LoadedPresetName(), QStringLiteral("Анна"));

    // The preset box's own menu opens that name's history.
    QLineEdit* edit = box->lineEdit();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            edit->mapToGlobal(QPoint(5, 5)));
    // Goes to the line edit inside the box, since that is the widget a right click on the text
    // would meet.
    QApplication::sendEvent(edit, &click);
    QMenu* menu = OpenMenu();
    QVERIFY(menu);
    QAction* item = menu->findChild<QAction*>(QStringLiteral("PresetHistoryAction"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("История…"));
    QVERIFY(ActionTexts(menu).size() > 3);  // the edit items are still there
    QStringList titles;
    int rows = -1;
    // Replaces the callback that added entries, so from here on dialogs are only noted and the
    // number of stored results stays the same.
    prompter.onModal = [&](QDialog& dialog) {
        titles << dialog.windowTitle();
        if (auto* w = qobject_cast<ui::HistoryWindow*>(&dialog)) rows = int(w->Entries().size());
    };
    item->trigger();
    CloseMenus();
    QCOMPARE(titles, QStringList{QStringLiteral("История: Анна")});
    QCOMPARE(rows, 1);

    // Deleting works on the selected preset and asks first, so an entry is chosen and the answer
    // set to yes before the click.
    box->setListIndex(0);
    prompter.answerYes = true;
    emit form.findChild<controls::Command*>(QStringLiteral("Command3"))->Click();
    QCOMPARE(box->ListCount(), 0);
    QVERIFY(form.LoadedPresetName().isEmpty());
    // The history is tied to the name and not to the preset, so its entry outlives the deletion
    // although both share one database.
    QCOMPARE(store.ForName(QStringLiteral("Анна")).size(), 1);
    // The name of the entry added last comes first, as in the in-memory store, so the order is
    // that of use.
    QCOMPARE(store.Names(), QStringList({QStringLiteral("Анна"), QStringLiteral("Иван")}));
}

// Provides main() with a full QApplication, which the windows, the clipboard and the shortcuts
// need. Because the test class is declared in a source file and not in a header, its generated moc
// code has to be included after it.
QTEST_MAIN(TestResults)
#include "tst_results.moc"
