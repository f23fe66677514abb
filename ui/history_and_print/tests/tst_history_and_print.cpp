// The history and print module: found and loaded when first used, refused when it is not the
// program's own or others could change it, the menus saying so without it; the chart's axes at
// round values; a long history read as far as it is shown; the CSV export against the
// toolkit's own formatting.

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QLabel>
#include <QLegend>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>
#include <QValueAxis>
#include <cmath>
#include <limits>
#include <memory>

#include "accessible_events.h"
#include "age_calc.h"
#include "age_string.h"
#include "command.h"
#include "fake_history_store.h"
#include "form1.h"
#include "history_and_print.h"
#include "history_and_print_module.h"
#include "history_chart.h"
#include "history_csv.h"
#include "history_window.h"
#include "lumetra_config.h"
#include "preset_box.h"
#include "result_form.h"
#include "result_menu.h"
#include "sqlite_store.h"
#include "window_test_support.h"

using namespace Qt::StringLiterals;

using ui::testing::FakeHistoryStore;

namespace {

// The path is a compile definition, so the tests load the file this build produced. Cases that
// need a module in another place, or an altered one, work on a copy of its bytes or a link to it.
const QString kModuleFile = QStringLiteral(HISTORY_AND_PRINT_MODULE);
// Used in two ways: as the whole failure text of a module that is not there, and inside the
// brackets of the menu captions. Both places must agree to the letter.
const QString kMissing = QStringLiteral("не установлен модуль печати и истории");

// Answers the print and file dialogs and records what was asked.
class Prompter : public ui::testing::RecordingPrompter {
public:
    QString printTo;  // empty: the print dialog is cancelled
    int printAsked = 0;
    QString saveAnswer;
    // Stays without a value until a test sets it, and AskText hands it on as it is; an empty
    // optional and an empty string are different answers.
    std::optional<QString> textAnswer;
    int textAsked = 0;

    // Turns the printer to a PDF file, so that printing needs no device and the pages can be read
    // back. The page size set before the question is left alone. The count goes up before the
    // cancel check, so a cancelled dialog counts as asked too.
    bool AskPrint(QWidget*, QPrinter& printer) override {
        ++printAsked;
        if (printTo.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }
    QString AskSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return saveAnswer;
    }
    std::optional<QString> AskText(QWidget*, const QString&, const QString&, const QString&,
                                   const QStringList&) override {
        ++textAsked;
        return textAnswer;
    }
};

// Builds an entry whose ages and band come from the core's own calculation for default inputs with
// the given systolic pressure, so they fit the inputs as a real result would. The time is kept in
// UTC whatever zone the caller gave, and a test that varies systolic gets entries with different
// ages.
presets::HistoryEntry Entry(const QString& name, const QDateTime& when, int systolic = 110) {
    presets::HistoryEntry e;
    e.takenAt = when.toUTC();
    e.name = name;
    e.inputs.Systolic = systolic;
    const core::AgeResult r = core::ComputeAges(e.inputs);
    e.biologicalAge = r.BiologicalAge;
    e.dueBiologicalAge = r.DueBiologicalAge;
    e.band = r.AgeBand;
    return e;
}

// A result for default inputs. The calendar age text is set by hand and the moment is fixed, so
// nothing in the record depends on the day the tests run.
ui::ResultRecord Record() {
    ui::ResultRecord r;
    r.result = core::ComputeAges(r.inputs, r.breakdown);
    r.calendarAgeText = QStringLiteral("20 лет");
    r.computedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26));
    return r;
}

// Menu texts may carry their shortcut after a tab; the part before it is the caption. A text
// without a tab comes back whole.
QString MenuCaption(const QAction* a) { return a->text().section(QLatin1Char('\t'), 0, 0); }

// Folds the text and the enabled state into one string, so a single comparison of lists checks the
// order, the wording and which items are off. Separators are left out.
QStringList Captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << MenuCaption(a) + (a->isEnabled() ? QString() : QStringLiteral(" [off]"));
    return out;
}

// A menu may appear some time after the event that asks for it, so this waits up to two seconds.
// The result of the wait is dropped on purpose: the caller gets null when no menu came and has to
// check for it before using it.
QMenu* OpenMenu() {
    (void)QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                          2000);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Closing one popup can leave another as the active one, so this goes on until none is left.
// Events are processed in between to let each close take effect before the next look.
void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        QApplication::processEvents();
    }
}

// Counts what the history window asks of the store.
class CountingStore : public FakeHistoryStore {
public:
    // Both records are mutable because the overridden reads are const.
    mutable int wholeReads = 0;
    mutable QList<std::pair<qsizetype, qsizetype>> pages;  // offset, limit
    QList<presets::HistoryEntry> ForName(const QString& name) const override {
        ++wholeReads;
        return FakeHistoryStore::ForName(name);
    }
    // The name is ignored, as the store is filled with a single one. mid() clips at the end of the
    // list: with 10000 entries, offset 9950 and limit 100 give 50 entries, and an offset past the
    // end gives none.
    QList<presets::HistoryEntry> PageForName(const QString&, qsizetype offset,
                                             qsizetype limit) const override {
        pages << std::make_pair(offset, limit);
        return sorted_.mid(offset, limit);
    }
    qsizetype CountForName(const QString&) const override { return sorted_.size(); }
    // Walks the list backwards: it is kept newest first, and the points are handed out oldest
    // first, from left to right on a time axis.
    QList<presets::HistoryPoint> PointsForName(const QString&) const override {
        QList<presets::HistoryPoint> points;
        for (auto it = sorted_.crbegin(); it != sorted_.crend(); ++it)
            points.append(
                {it->takenAt.toMSecsSinceEpoch(), it->biologicalAge, it->dueBiologicalAge});
        return points;
    }
    // One name only; the whole list kept sorted as ForName gives it.
    void Fill(const QString& name, int count) {
        // Entries lie seven hours apart and the systolic pressure runs from 110 to 170 and starts
        // again, so neighbours differ in time and input; 10000 of them cover about eight years.
        // The 64-bit product matters for longer lists: in 32 bits, 3600 * 7 * i would overflow
        // from i = 85218 on.
        const QDateTime start(QDate(2020, 1, 1), QTime(9, 0));
        for (int i = 0; i < count; ++i)
            Add(Entry(name, start.addSecs(qint64(i) * 3600 * 7), 110 + 10 * (i % 7)));
        // Calls the base class by name, so that preparing the list does not count as a whole read.
        // Count, pages and points are all served from this copy, which is why it must be taken
        // after the last Add.
        sorted_ = FakeHistoryStore::ForName(name);
    }
    bool Remove(qint64 id) override {
        // The entry has to go from both lists: count, pages and points come from the sorted copy,
        // ForName from the base class. Removing it from one alone would let the window and the
        // store disagree.
        sorted_.removeIf([id](const auto& e) { return e.id == id; });
        return FakeHistoryStore::Remove(id);
    }

private:
    QList<presets::HistoryEntry> sorted_;
};

// Sets the process's time zone for as long as it lives.
class TimeZone {
public:
    // Keeps the old value and, apart from it, whether there was one: qgetenv gives an empty array
    // both for an unset variable and for an empty one, and the two mean different things for TZ.
    // Both are read before the variable is overwritten. tzset() makes the C library take up the
    // new zone.
    explicit TimeZone(const QByteArray& zone)
        : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Runs on each way out of a test function, including the early return of a failed QVERIFY or a
    // QSKIP, so that a zone does not leak into the next data row.
    ~TimeZone() {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestHistoryAndPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void theBuiltModuleLoadsAndWorks();
    void modulesThatAreRefused_data();
    void modulesThatAreRefused();
    void menusSayWhenTheModuleIsMissing();
    void aModuleThatFailsIsTriedOnce();

    void ageAxisAtRoundValues_data();
    void ageAxisAtRoundValues();
    void ageAxisOverManyRanges();
    void timeAxisAtWholeHoursAndDays_data();
    void timeAxisAtWholeHoursAndDays();
    void timeAxisOverManySpans();
    void chartShowsTheTicksAndWhichLineIsWhich();
    void thinnedLineKeepsEveryPeak();

    void longHistoryIsReadAsShown();
    void exportReadsPagesAsTheWholeList();
    void csvTimesAsTheToolkitWritesThem_data();
    void csvTimesAsTheToolkitWritesThem();

    // What the keyboard and a screen reader meet.
    void keyboardClosesDeletesAndExports();
    void cellNamedWithItsColumnOncePerMove();
    void chartSummaryNamesBothSeries();
    void csvNumbersAsTheCoreWritesThem();
};

// Runs once, before the first test.
void TestHistoryAndPrint::initTestCase() { ui::testing::ConfigureForTests(); }

// Runs after each test and each data row. A test that stops at a failed check may leave its menu
// open, and an open popup would take the input of the next one.
void TestHistoryAndPrint::cleanup() { CloseMenus(); }

void TestHistoryAndPrint::theBuiltModuleLoadsAndWorks() {
    // The file the build makes, as the program loads it: through the interface only.
    ui::HistoryAndPrintModule module(kModuleFile);
    // Nothing has been loaded yet; KnownFailure() is asked ahead of Features() to show that a
    // module that is there starts with no failure to report.
    QVERIFY(module.KnownFailure().isEmpty());
    ui::HistoryAndPrint* features = module.Features();
    QVERIFY2(features, qPrintable(module.Failure()));
    QVERIFY(module.Failure().isEmpty());
    QCOMPARE(module.Features(), features);  // loaded once

    // Printing: the program's prompter is asked, the module's printer writes the pages.
    QTemporaryDir dir;
    // Its empty printTo makes the first Print below come back as cancelled. Setting the path then
    // lets the second one through, so both outcomes are seen with one prompter, and it ends up
    // asked twice.
    Prompter prompter;
    QTextDocument document;
    document.setPlainText(QStringLiteral("Ускоренное старение."));
    QCOMPARE(features->Print(nullptr, document, QStringLiteral("Отчет"), prompter),
             ui::HistoryAndPrint::PrintOutcome::Cancelled);
    prompter.printTo = dir.filePath(QStringLiteral("printed.pdf"));
    QCOMPARE(features->Print(nullptr, document, QStringLiteral("Отчет"), prompter),
             ui::HistoryAndPrint::PrintOutcome::Printed);
    QCOMPARE(prompter.printAsked, 2);
    QFile printed(prompter.printTo);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    // The file is read as raw bytes: the signature shows that it is a PDF, and the page box gives
    // its width in points. A4 is 210 mm wide, and 210 / 25.4 * 72 is about 595.3.
    const QByteArray pdf = printed.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.contains("/MediaBox [0 0 595"));  // A4

    // The history: the module's window over the program's store, shown through the prompter.
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 1, 10), QTime(8, 0))));
    QString title;
    // Starts at -1, so that a table that was not found differs from one that has no rows.
    int rows = -1;
    // The window is looked at from inside the callback, while it is being shown, and what is
    // wanted is copied into locals for the checks after ShowHistory returns. The table is found by
    // its object name, without going through the window's class.
    prompter.onModal = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        if (auto* table = dialog.findChild<QTableView*>(QStringLiteral("HistoryTable")))
            rows = table->model()->rowCount();
    };
    features->ShowHistory(nullptr, store, QStringLiteral("Иван"), prompter);
    QCOMPARE(prompter.modalWindows, QStringList{QStringLiteral("HistoryWindow")});
    QCOMPARE(title, QStringLiteral("История: Иван"));
    QCOMPARE(rows, 1);
}

// The kind selects how the file is prepared, the reason is the exact text expected from Failure().
// An empty reason means that the module has to load, as in the last row.
void TestHistoryAndPrint::modulesThatAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << "missing" << kMissing;
    QTest::newRow("a folder") << "folder"
                              << QStringLiteral(
                                     "модуль печати и истории поврежден: это не "
                                     "обычный файл");
    QTest::newRow("not a library") << "text" << QStringLiteral("модуль печати и истории поврежден");
    QTest::newRow("a plugin of another kind")
        << "qt plugin" << QStringLiteral("модуль печати и истории от другой версии программы");
    QTest::newRow("another version")
        << "other version" << QStringLiteral("модуль печати и истории от другой версии программы");
    // Shared by three rows: a file writable by everyone, a file writable by its group and a file
    // owned by another user are all refused with the same words.
    const QString unsafe =
        QStringLiteral("файл модуля печати и истории могут изменить другие пользователи");
    QTest::newRow("writable by everyone") << "world-writable" << unsafe;
    QTest::newRow("writable by its group") << "group-writable" << unsafe;
    // The %1 stands for the folder, whose path is known once the test has made it; the test fills
    // it in.
    QTest::newRow("in a folder everyone writes to")
        << "open folder"
        << QStringLiteral(
               "модуль печати и истории не загружен: путь к нему могут изменить "
               "другие пользователи («%1»)");
    QTest::newRow("owned by another user") << "other owner" << unsafe;
    QTest::newRow("linked from a safe place") << "link" << QString();
}

void TestHistoryAndPrint::modulesThatAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("module.so"));
    QFile original(kModuleFile);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The cases about rights and ownership write these bytes unchanged, so that the one thing that
    // sets their file apart from a module that loads is the right or owner under test.
    const QByteArray bytes = original.readAll();
    // True when the file was opened and took all the bytes. The file is closed as the lambda
    // returns, so the content is on its way out of Qt's buffer before anything opens the path
    // again.
    const auto write = [](const QString& to, const QByteArray& content) {
        QFile f(to);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    if (kind == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("module.so")));
    } else if (kind == u"text"_s) {
        QVERIFY(write(path, "not a library\n"));
    } else if (kind == u"qt plugin"_s) {
        // One of Qt's own plugins: a real plugin, for something else.
        const QString svg = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                            QStringLiteral("/imageformats/libqsvg.so");
        // Which image plugins are installed depends on the machine, so a missing one skips the row
        // and does not fail it.
        if (!QFile::exists(svg)) QSKIP("Qt's SVG image plugin is not installed");
        QVERIFY(QFile::copy(svg, path));
    } else if (kind == u"other version"_s) {
        // The same module, its metadata naming another version of the program.
        const QByteArray ours = LUMETRA_VERSION;
        // Only the last character changes, so the version keeps its length and nothing after it in
        // the binary moves: a final 4 becomes 5, a final 9 becomes 8. With a different length the
        // file would be broken, and the row would meet another failure than the one it is for.
        QByteArray other = ours;
        other.back() = other.back() == '9' ? '8' : char(other.back() + 1);
        QByteArray changed = bytes;
        // Without this check a module that does not hold the version as plain bytes would be
        // written back unchanged, and the row would test an ordinary module.
        QVERIFY(changed.contains(ours));
        changed.replace(ours, other);
        QVERIFY(write(path, changed));
    } else if (kind == u"world-writable"_s) {
        QVERIFY(write(path, bytes));
        // The mode is set by chmod after the write, because the rights a new file gets depend on
        // the process's umask, while chmod sets exactly what it is given.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == u"group-writable"_s) {
        QVERIFY(write(path, bytes));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    } else if (kind == u"open folder"_s) {
        // Here the folder is opened to everyone and the module inside it is written as usual:
        // whoever can write to a folder can put another file in place of one it holds.
        const QString open = dir.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(open));
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        path = open + QStringLiteral("/module.so");
        QVERIFY(write(path, bytes));
        // The message names the resolved path, and the temporary folder may itself be reached
        // through a link, so the expected text is resolved in the same way.
        reason = reason.arg(QFileInfo(open).canonicalFilePath());
    } else if (kind == u"other owner"_s) {
        // Giving a file away takes root's rights, so for an ordinary user the row is skipped.
        if (::geteuid() != 0) QSKIP("needs root to give a file to another user");
        QVERIFY(write(path, bytes));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);  // nobody
    } else if (kind == u"link"_s) {
        // The link lies in the temporary folder and leads to the built module. Its reason is
        // empty: a link to a module that would load by itself is expected to load as well.
        QVERIFY(QFile::link(kModuleFile, path));
    }
    ui::HistoryAndPrintModule module(path);
    ui::HistoryAndPrint* features = module.Features();
    // The reason and the pointer have to agree: a module with a failure gives null, one without
    // gives an interface. KnownFailure() was not asked before loading here; afterwards it must
    // repeat what Failure() says.
    QCOMPARE(module.Failure(), reason);
    QCOMPARE(features != nullptr, reason.isEmpty());
    QCOMPARE(module.KnownFailure(), reason);
    // Tried once: a second ask changes nothing.
    QCOMPARE(module.Features(), features);
}

void TestHistoryAndPrint::menusSayWhenTheModuleIsMissing() {
    QTemporaryDir dir;
    ui::HistoryAndPrintModule missing(dir.filePath(QStringLiteral("none.so")));
    // The expected captions are put together by hand and not by the module's own helper, so a
    // change in that helper's wording shows up here.
    const QString print = QStringLiteral("Печать… (недоступно: ") + kMissing + QLatin1Char(')');
    const QString history = QStringLiteral("История… (недоступно: ") + kMissing + QLatin1Char(')');

    // The result window's menu, before anything was tried: the items say so and are off.
    FakeHistoryStore store;
    Prompter prompter;
    ui::ResultForm form;
    auto* menu = new ui::ResultMenu(form, Record(), prompter, &store);
    menu->setModule(missing);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Sent straight to the form with its local and global position, so the test does not depend on
    // where the real mouse is. Waiting for the window to be active comes first, as the shortcut
    // checked further down needs the keyboard.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            form.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&form, &click);
    QMenu* shown = OpenMenu();
    QVERIFY(shown);
    // The whole list is compared: the two items that need the module stay in their places and are
    // off, and the four others keep their captions and stay on.
    QCOMPARE(Captions(shown),
             QStringList({QStringLiteral("Как получен результат…"),
                          QStringLiteral("Копировать результат"), print + QStringLiteral(" [off]"),
                          QStringLiteral("Сохранить в PDF…"), QStringLiteral("Добавить в историю"),
                          history + QStringLiteral(" [off]")}));
    CloseMenus();
    // Their shortcut does nothing, and nothing is asked.
    QTest::keyClick(form.Text1(), Qt::Key_P, Qt::ControlModifier);
    // Neither the print dialog nor an error may come up: an item that is off swallows its shortcut
    // without a word.
    QCOMPARE(prompter.printAsked, 0);
    QVERIFY(prompter.errors.isEmpty());

    // Everything else works as before.
    QApplication::clipboard()->clear();
    // The clipboard was emptied just before, so text left there by something else cannot pass for
    // the copied result.
    menu->CopyAction()->trigger();
    QVERIFY(QApplication::clipboard()->text().startsWith(
        QStringLiteral("Расчет биологического возраста")));
    menu->ExplainAction()->trigger();
    QCOMPARE(prompter.modalWindows, QStringList{QStringLiteral("ExplanationWindow")});
    prompter.saveAnswer = dir.filePath(QStringLiteral("result.pdf"));
    menu->SavePdfAction()->trigger();
    // A size above 1000 bytes tells a written document from a file that was merely created.
    QVERIFY(QFileInfo(prompter.saveAnswer).size() > 1000);
    // The answer is set just before the item is triggered; adding to the history asks for a name
    // and puts one entry into the store, with no module involved.
    prompter.textAnswer = QStringLiteral("Иван");
    menu->AddToHistoryAction()->trigger();
    QCOMPARE(store.entries.size(), 1);
    QVERIFY(prompter.errors.isEmpty());

    // The main window's preset box: its history item says the same.
    QTemporaryDir config;
    // The presets live in a temporary folder, so the user's own are not touched. The folder is
    // declared before the window and is therefore removed after the window and its store are gone.
    ui::Form1 main(std::make_unique<presets::SqliteStore>(config.path()));
    main.setHistoryStore(std::make_unique<FakeHistoryStore>());
    main.setHistoryAndPrintModule(missing);
    main.show();
    auto* box = main.findChild<ui::PresetBox*>(QStringLiteral("Combo2"));
    // A name is put into the box before its menu is opened, so that an empty box cannot be the
    // reason for the item being off.
    box->setText(QStringLiteral("Иван"));
    QLineEdit* edit = box->lineEdit();
    QContextMenuEvent onBox(QContextMenuEvent::Mouse, QPoint(5, 5),
                            edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &onBox);
    QMenu* boxMenu = OpenMenu();
    QVERIFY(boxMenu);
    auto* item = boxMenu->findChild<QAction*>(QStringLiteral("PresetHistoryAction"));
    QVERIFY(item);
    // The same caption as in the result window's menu: both windows give one text for one reason.
    QCOMPARE(item->text(), history);
    QVERIFY(!item->isEnabled());
}

void TestHistoryAndPrint::aModuleThatFailsIsTriedOnce() {
    // A file that is there but no module: the items are offered until it is tried.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.so"));
    {
        // The inner block closes the file, which writes out what is buffered, before the module is
        // asked to look at it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The literal is split after the first byte because a hex escape takes in all the hex
        // digits that follow it, and E is one. The result starts as an ELF file does, so it gets
        // past the look at its first bytes and fails for being cut short.
        f.write(
            "\x7f"
            "ELF but nothing more");
    }
    ui::HistoryAndPrintModule broken(path);
    FakeHistoryStore store;
    Prompter prompter;
    ui::ResultForm form;
    ui::ResultMenu menu(form, Record(), prompter, &store);
    menu.setModule(broken);
    // Setting the module does not try it. The file exists, so both items keep their plain captions
    // and stay enabled until one of them is used.
    QCOMPARE(menu.PrintAction()->text(), QStringLiteral("Печать…"));
    QVERIFY(menu.HistoryAction()->isEnabled());

    // Asked for the history: told why in Russian, naming the file; no name asked for.
    menu.ShowHistory();
    // One error, and neither a name asked for nor a window shown: the module is tried first, so
    // the user does not type a name for a history that cannot be opened.
    QCOMPARE(prompter.errors.size(), 1);
    QVERIFY2(prompter.errors[0].startsWith(QStringLiteral(
                 "Печать и история результатов недоступны: модуль печати и истории поврежден: "
                 "файл записан не полностью.")),
             qPrintable(prompter.errors[0]));
    QVERIFY(prompter.errors[0].contains(path));
    QCOMPARE(prompter.textAsked, 0);
    QVERIFY(prompter.modalWindows.isEmpty());
    // From then on the items say so, and are not tried again.
    const QString reason =
        QStringLiteral("модуль печати и истории поврежден: файл записан не полностью");
    QCOMPARE(menu.PrintAction()->text(),
             ui::HistoryAndPrintModule::UnavailableCaption(QStringLiteral("Печать…"), reason));
    QVERIFY(!menu.PrintAction()->isEnabled());
    QVERIFY(!menu.HistoryAction()->isEnabled());
    // The item is off by now, so the method is called past it. It reports the failure a second
    // time and stops before the print dialog.
    menu.Print();  // as a direct call would
    QCOMPARE(prompter.errors.size(), 2);
    QCOMPARE(prompter.printAsked, 0);
}

void TestHistoryAndPrint::ageAxisAtRoundValues_data() {
    // The two ages to be shown, then the axis expected for them. The row for one entry: at steps
    // of 5 the ages need room of 5 / 8 = 0.625, so 31.18 fits above 30 and 51.41 fits below 55.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("interval");
    // The one entry that read 25 / 34 / 43 / 51 / 60 before.
    QTest::newRow("one entry") << 31.18 << 51.41 << 30.0 << 55.0 << 5.0;
    // Too close to 42 for a marker, and widened to five lines where the values lie lowest.
    QTest::newRow("a narrow range") << 40.2 << 41.9 << 39.0 << 43.0 << 1.0;
    // The age alone would fit between 39 and 41, which is three lines; the axis goes on to 38 and
    // 42 to have five.
    QTest::newRow("one value") << 40.0 << 40.0 << 38.0 << 42.0 << 1.0;
    // An age that lies on a line has no room beside it, so the axis takes one more step on each
    // side: from 30 to 25 and from 50 to 55.
    QTest::newRow("on a tick") << 30.0 << 50.0 << 25.0 << 55.0 << 5.0;
    // Eight lines, the most the rules allow, with zero among them.
    QTest::newRow("negative ages") << -67.53 << 56.15 << -80.0 << 60.0 << 20.0;
    QTest::newRow("children to the old") << 5.0 << 90.0 << 0.0 << 100.0 << 20.0;
}

void TestHistoryAndPrint::ageAxisAtRoundValues() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, interval);
    const ui::AgeTicks ticks = ui::AgeTicksFor(low, high);
    QCOMPARE(ticks.min, min);
    QCOMPARE(ticks.max, max);
    QCOMPARE(ticks.interval, interval);
    // The count includes both ends: from 30 to 55 by 5 there are five intervals and six lines.
    // Rounding keeps a quotient a hair below a whole number from losing one.
    QCOMPARE(ticks.tickCount, int(std::lround((max - min) / interval)) + 1);
}

void TestHistoryAndPrint::ageAxisOverManyRanges() {
    // Whatever the ages: whole years at a round interval, room on both sides, at most 8 lines.
    QRandomGenerator random(1847);
    // The generator has a fixed seed, so a range that fails comes back on the next run, and the
    // text built for each range gives its numbers.
    for (int i = 0; i < 2000; ++i) {
        // The lower age lies from -200 up to 300. Every third range is less than 2 years wide and
        // the others up to 400, as narrow ranges, where the axis has to be widened, would
        // otherwise be rare.
        const double a = -200 + random.bounded(500.0);
        const double b = a + (i % 3 == 0 ? random.bounded(2.0) : random.bounded(400.0));
        const ui::AgeTicks t = ui::AgeTicksFor(a, b);
        const QString what = QStringLiteral("%1 … %2 gave %3 … %4 by %5")
                                 .arg(a)
                                 .arg(b)
                                 .arg(t.min)
                                 .arg(t.max)
                                 .arg(t.interval);
        // Splits the interval into a power of ten and a leading digit: for 20 the logarithm is
        // about 1.3, the magnitude 10 and the leading digit 2. Intervals such as 1, 2, 5, 10, 20
        // and 50 pass, 25 does not.
        const double magnitude = std::pow(10.0, std::floor(std::log10(t.interval)));
        const double leading = t.interval / magnitude;
        QVERIFY2(t.interval >= 1 && (leading == 1 || leading == 2 || leading == 5),
                 qPrintable(what));
        QVERIFY2(std::fmod(t.min, t.interval) == 0 && std::fmod(t.max, t.interval) == 0,
                 qPrintable(what));
        // The room asked for is an eighth of an interval on each side, so that a marker at the
        // outermost age is not cut by the edge: with an interval of 20 that is 2.5 years.
        QVERIFY2(t.min <= a - t.interval / 8 && t.max >= b + t.interval / 8, qPrintable(what));
        QVERIFY2(t.tickCount >= 5 && t.tickCount <= 8, qPrintable(what));
        QCOMPARE(t.min + (t.tickCount - 1) * t.interval, t.max);
    }
}

void TestHistoryAndPrint::timeAxisAtWholeHoursAndDays_data() {
    // The dates in the rows are wall clock readings without a zone of their own; the zone column
    // says where they are meant, and the test puts the two together.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<QStringList>("labels");
    const QByteArray moscow = "Europe/Moscow";
    const QDateTime morning(QDate(2026, 1, 10), QTime(8, 0));
    // A single result: a day around it, in steps of six hours.
    QTest::newRow("one result") << moscow << morning << morning
                                << QStringList{u"09.01 18:00"_s, u"10.01 00:00"_s,
                                               u"10.01 06:00"_s, u"10.01 12:00"_s,
                                               u"10.01 18:00"_s, u"11.01 00:00"_s};
    QTest::newRow("an evening") << moscow << QDateTime(QDate(2026, 1, 10), QTime(18, 5))
                                << QDateTime(QDate(2026, 1, 11), QTime(7, 40))
                                << QStringList{u"10.01 00:00"_s, u"10.01 12:00"_s, u"11.01 00:00"_s,
                                               u"11.01 12:00"_s, u"12.01 00:00"_s};
    // Four days and one hour: the axis begins at the midnight before the first result and ends at
    // the one after the last, so five calendar days take six lines.
    QTest::newRow("four days") << moscow << morning << morning.addDays(4).addSecs(3600)
                               << QStringList{u"10.01.26"_s, u"11.01.26"_s, u"12.01.26"_s,
                                              u"13.01.26"_s, u"14.01.26"_s, u"15.01.26"_s};
    // Weeks start on Mondays; 5 January 2026 is one.
    QTest::newRow("two months") << moscow << morning << morning.addDays(60)
                                << QStringList{u"05.01.26"_s, u"19.01.26"_s, u"02.02.26"_s,
                                               u"16.02.26"_s, u"02.03.26"_s, u"16.03.26"_s};
    // The step is half a year here, on 1 January and 1 July. The axis starts before the first
    // result of 10 January 2026 and runs to July 2028, past the last one.
    QTest::newRow("two years") << moscow << morning << morning.addYears(2)
                               << QStringList{u"01.01.26"_s, u"01.07.26"_s, u"01.01.27"_s,
                                              u"01.07.27"_s, u"01.01.28"_s, u"01.07.28"_s};
    // Over the change to summer time: still at local midnight, six hours of the wall clock.
    const QByteArray berlin = "Europe/Berlin";
    QTest::newRow("days over a clock change")
        << berlin << QDateTime(QDate(2026, 3, 27), QTime(9, 0))
        << QDateTime(QDate(2026, 3, 31), QTime(9, 0))
        << QStringList{u"27.03.26"_s, u"28.03.26"_s, u"29.03.26"_s,
                       u"30.03.26"_s, u"31.03.26"_s, u"01.04.26"_s};
    // On 29 March the clocks go from two to three, so between the lines at 00:00 and 06:00 only
    // five hours pass. Steps of a fixed six hours would give 07:00 and shift the lines after it.
    QTest::newRow("hours over a clock change")
        << berlin << QDateTime(QDate(2026, 3, 29), QTime(0, 30))
        << QDateTime(QDate(2026, 3, 29), QTime(0, 40))
        << QStringList{u"28.03 12:00"_s, u"28.03 18:00"_s, u"29.03 00:00"_s,
                       u"29.03 06:00"_s, u"29.03 12:00"_s, u"29.03 18:00"_s};
    // Cuba moves its clocks at midnight: that day begins at one.
    QTest::newRow("days over a change at midnight")
        << QByteArray("America/Havana") << QDateTime(QDate(2026, 3, 6), QTime(9, 0))
        << QDateTime(QDate(2026, 3, 10), QTime(9, 0))
        << QStringList{u"06.03.26"_s, u"07.03.26"_s, u"08.03.26"_s,
                       u"09.03.26"_s, u"10.03.26"_s, u"11.03.26"_s};
}

void TestHistoryAndPrint::timeAxisAtWholeHoursAndDays() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(QStringList, labels);
    if (!QTimeZone(zone).isValid()) QSKIP("the time zone rules are not installed");
    // Has to come before the two times below are built: a QDateTime made of a date and a time is
    // read in the zone in force. The rows were filled under the zone of the machine, so nothing
    // but their date and time is taken over.
    const TimeZone local(zone);
    // Given in the zone's local time.
    const QDateTime from(first.date(), first.time());
    const QDateTime to(last.date(), last.time());
    const QList<ui::TimeTick> ticks = ui::TimeTicksFor(from, to);
    QStringList got;
    for (const ui::TimeTick& t : ticks) got << t.label;
    QCOMPARE(got, labels);
    for (const ui::TimeTick& t : ticks) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(t.msecs);
        // Read back in local time, each line must lie on a whole hour. This catches a shifted line
        // that its label would hide, since the labels show no seconds.
        QCOMPARE(at.time().minute(), 0);
        QCOMPARE(at.time().second(), 0);
        QCOMPARE(at.time().msec(), 0);
        // A day's line at its first moment: midnight, or the hour after where the clocks skip
        // it.
        if (!t.label.contains(QLatin1Char(':'))) {
            // One second earlier is still the day before, so this is the first moment of its day.
            // That holds too where midnight is skipped and the day begins at one, which the next
            // check allows for.
            QVERIFY2(at.addSecs(-1).date() < at.date(), qPrintable(t.label));
            QVERIFY(at.time().hour() <= 1);
        }
    }
}

void TestHistoryAndPrint::timeAxisOverManySpans() {
    if (!QTimeZone("America/New_York").isValid()) QSKIP("the time zone rules are not installed");
    const TimeZone local("America/New_York");
    QRandomGenerator random(2026);
    const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < 1000; ++i) {
        // The start lies within about 347 days of New Year 2024, so it falls on both sides of the
        // clock changes. The length is drawn by its exponent, from 10^4.5 to 10^12 milliseconds,
        // which is about half a minute to 32 years, so short and long spans come up equally often.
        const qint64 a = base + qint64(random.bounded(3.0e10));
        // From minutes to decades.
        const qint64 span = qint64(std::pow(10.0, 4.5 + random.bounded(7.5)));
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(a);
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(a + span);
        const QList<ui::TimeTick> ticks = ui::TimeTicksFor(first, last);
        const QString what =
            first.toString(Qt::ISODate) + QStringLiteral(" … ") + last.toString(Qt::ISODate);
        // The finest step that fits is taken: the next finer one gives more than 7 lines, and
        // no step is more than two and a half times the one before.
        QVERIFY2(ticks.size() >= 3 && ticks.size() <= 7, qPrintable(what));
        // The outer lines enclose the whole span, so that no point falls outside the axis.
        QVERIFY2(ticks.first().msecs <= a && ticks.last().msecs >= a + span, qPrintable(what));
        // The labels must differ from one another, because QCategoryAxis tells its categories
        // apart by label: a repeated one would lose its line. The hour that comes twice in autumn
        // is where two labels could most easily fall together.
        QSet<QString> labels;
        for (qsizetype k = 0; k < ticks.size(); ++k) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(ticks[k].msecs);
            QVERIFY2(at.time().minute() == 0 && at.time().second() == 0, qPrintable(what));
            // Strictly later than the line before, in real time and not by the clock on the wall,
            // which runs back once a year.
            if (k > 0) QVERIFY2(ticks[k].msecs > ticks[k - 1].msecs, qPrintable(what));
            labels.insert(ticks[k].label);
        }
        QCOMPARE(labels.size(), ticks.size());
    }
}

void TestHistoryAndPrint::chartShowsTheTicksAndWhichLineIsWhich() {
    FakeHistoryStore store;
    // The single entry of the picture: 51,41 and 31,18 in January.
    const QDateTime when(QDate(2026, 1, 10), QTime(8, 0));
    store.Add(Entry(QStringLiteral("Иван"), when));
    Prompter prompter;
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The same numbers as in the row for one entry of the age axis test: here they are read from
    // the axis of the window, to show that the rules reach the chart.
    QValueAxis* ages = window.AgeAxis();
    QCOMPARE(ages->min(), 30.0);
    QCOMPARE(ages->max(), 55.0);
    QCOMPARE(ages->tickCount(), 6);  // 30, 35, … 55
    QCOMPARE(ages->labelFormat(), QStringLiteral("%.0f"));

    // The time axis has a line at each tick the rules give, labelled as they say.
    QCategoryAxis* time = window.TimeAxis();
    // Computed by the function the rules are tested on. What is checked here is that the window
    // hands its ticks on to the axis unchanged; whether they are the right ones is the matter of
    // the other tests.
    const QList<ui::TimeTick> ticks = ui::TimeTicksFor(when, when);
    QCOMPARE(time->categoriesLabels().size(), ticks.size());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        QCOMPARE(time->categoriesLabels()[i], ticks[i].label);
        // A category ends at its tick, and with labels placed on the value the text stands at that
        // end, so the end is what has to equal the tick's time.
        QCOMPARE(time->endValue(ticks[i].label), double(ticks[i].msecs));
    }
    QCOMPARE(time->min(), double(ticks.first().msecs));
    QCOMPARE(time->max(), double(ticks.last().msecs));
    QCOMPARE(time->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    // A single result must not lie on the edge: the axis takes in the day around it, from 18:00
    // the day before to the following midnight.
    QVERIFY(window.BiologicalSeries()->at(0).x() > time->min());
    QVERIFY(window.BiologicalSeries()->at(0).x() < time->max());

    // The legend: each line's name beside a piece of that line, solid or dashed as drawn.
    QVERIFY(!window.ChartView()->chart()->legend()->isVisible());
    // The labels come in pairs, a sample and then a name for each series, so number 2 * k is a
    // sample and 2 * k + 1 its name. Another label added to the legend would shift the pairs, and
    // the count of four would catch it.
    const QList<QLabel*> labels = window.Legend()->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 4);
    const struct {
        QLineSeries* series;
        QString name, style;
        bool gaps;
    } keys[] = {{window.BiologicalSeries(), QStringLiteral("Биологический возраст"),
                 QStringLiteral("сплошная линия"), false},
                {window.DueSeries(), QStringLiteral("Должный биологический возраст"),
                 QStringLiteral("пунктирная линия"), true}};
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(labels[2 * k + 1]->text(), keys[k].name);
        QCOMPARE(keys[k].series->name(), keys[k].name);
        // The sample is a picture, which a screen reader cannot read out, so the kind of line is
        // given to it in words.
        QCOMPARE(labels[2 * k]->accessibleName(), keys[k].style);
        const QImage sample = labels[2 * k]->pixmap().toImage();
        QVERIFY(sample.width() >= 24);
        // Along the middle: the series' colour, broken by gaps only where the line is dashed.
        const int y = sample.height() / 2;
        int gaps = 0;
        for (int x = 0; x < sample.width(); ++x) {
            // A fully transparent pixel is a gap. For the others rgb() leaves the transparency
            // out, so a half transparent pixel at the end of a dash passes as long as it has the
            // colour of the series.
            const QColor c = sample.pixelColor(x, y);
            if (c.alpha() == 0)
                ++gaps;
            else
                QCOMPARE(c.rgb(), keys[k].series->pen().color().rgb());
        }
        QCOMPARE(gaps > 0, keys[k].gaps);
        // The topmost pixel in the middle must be empty: a sample filled with the colour would
        // pass the check along the middle row for the solid line.
        QCOMPARE(sample.pixelColor(sample.width() / 2, 0).alpha(), 0);  // a line, not a box
    }
    ui::testing::SaveShot(window, QStringLiteral("history-one-entry"));
}

void TestHistoryAndPrint::thinnedLineKeepsEveryPeak() {
    // Ten thousand points of a wobbling line, with a single spike.
    QList<QPointF> line;
    // The wobble stays within 10 on either side of zero and the spike adds 40 at one point, so it
    // stands out clearly. A thinning that took every n-th point or an average would lose it.
    for (int i = 0; i < 10000; ++i)
        line.append(QPointF(i * 3.5, std::sin(i / 37.0) * 10 + (i == 6543 ? 40 : 0)));
    const int columns = 400;
    const QList<QPointF> thin = ui::ThinnedLine(line, columns);
    // Each column holds 25 of the 10000 points. It may keep at most four of them, 1600 in all, and
    // needs at least two for its lowest and highest, 800 in all.
    QVERIFY(thin.size() <= 4 * columns);
    QVERIFY(thin.size() >= 2 * columns);
    QCOMPARE(thin.first(), line.first());
    QCOMPARE(thin.last(), line.last());
    // Every kept point is one of the line's, in order; each column's lowest and highest stay.
    const double width = line.last().x() - line.first().x();
    // The column a point falls into, by equal widths of the whole line. The last point has the
    // quotient 1 and would land in column 400, one past the end; the minimum puts it into 399.
    const auto column = [&](double x) {
        return std::min(columns - 1, int((x - line.first().x()) / width * columns));
    };
    // The starting values lie far outside the data, so the first point of a column replaces them.
    // A column that lost its points would keep them on the output side, and the comparison would
    // fail.
    QList<double> lowIn(columns, 1e9), highIn(columns, -1e9), lowOut = lowIn, highOut = highIn;
    for (const QPointF& p : line) {
        lowIn[column(p.x())] = std::min(lowIn[column(p.x())], p.y());
        highIn[column(p.x())] = std::max(highIn[column(p.x())], p.y());
    }
    // Moves forward through the original line and never back. A point that was altered, or that
    // comes too late in the order, is not found again, and the search runs off the end.
    qsizetype at = 0;
    for (const QPointF& p : thin) {
        while (at < line.size() && line[at] != p) ++at;
        QVERIFY2(at < line.size(), "a point not on the line, or out of order");
        lowOut[column(p.x())] = std::min(lowOut[column(p.x())], p.y());
        highOut[column(p.x())] = std::max(highOut[column(p.x())], p.y());
    }
    // Compared exactly, without a tolerance: kept points are copies of original ones and not
    // computed anew.
    QCOMPARE(lowOut, lowIn);
    QCOMPARE(highOut, highIn);
    QVERIFY(thin.contains(line[6543]));
    // A short line is left as it is.
    const QList<QPointF> few = line.mid(0, 4 * columns);
    QCOMPARE(ui::ThinnedLine(few, columns), few);
}

void TestHistoryAndPrint::longHistoryIsReadAsShown() {
    CountingStore store;
    store.Fill(QStringLiteral("Анна"), 10000);
    // Read through the base class, which leaves the count of whole reads at zero for the check
    // below.
    const QList<presets::HistoryEntry> all =
        store.FakeHistoryStore::ForName(QStringLiteral("Анна"));
    Prompter prompter;
    ui::HistoryWindow window(store, QStringLiteral("Анна"), prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Opening reads no whole list, only the rows on the screen.
    QCOMPARE(store.wholeReads, 0);
    // A page holds 100 rows, so the rows of a freshly opened window fit into the first one; a
    // second is allowed for. More would mean that the model reads ahead of what is shown.
    QVERIFY2(!store.pages.isEmpty() && store.pages.size() <= 2,
             qPrintable(QString::number(store.pages.size())));
    QCOMPARE(store.pages.first().first, 0);
    QAbstractItemModel* model = window.Table()->model();
    QCOMPARE(model->rowCount(), 10000);
    // The chart draws far fewer points than it is given, and no markers.
    QVERIFY(window.BiologicalSeries()->count() <= 1000);
    // With this many points the markers would run together and hide the line, so they are expected
    // to be off.
    QVERIFY(!window.BiologicalSeries()->pointsVisible());
    QVERIFY(
        window.ChartView()->accessibleDescription().startsWith(QStringLiteral("Записей: 10000")));
    ui::testing::SaveShot(window, QStringLiteral("history-10000"));

    // Any row shows its own entry.
    for (int row : {0, 99, 100, 5555, 9999}) {
        // Rows 99 and 100 lie on either side of a page boundary and 9999 is the last row of the
        // last page, so an error of one in the page number or in the place within a page would
        // show here.
        QCOMPARE(model->index(row, ui::HistoryModel::Date).data().toString(),
                 ui::HistoryCell(all[row], ui::HistoryModel::Date));
        QCOMPARE(model->index(row, ui::HistoryModel::BiologicalAge).data().toString(),
                 ui::HistoryCell(all[row], ui::HistoryModel::BiologicalAge));
    }
    // Scrolled to the end: the last page is read, and still no whole list.
    store.pages.clear();
    window.Table()->scrollToBottom();
    QApplication::processEvents();
    // The last page begins at 9900. An offset of 9800 is let through as well, for a view that
    // reaches into the page before, but none of the rows scrolled past may have been read.
    for (const auto& page : std::as_const(store.pages)) QVERIFY(page.first >= 9800);
    QCOMPARE(store.wholeReads, 0);

    // Deleting a row in the middle: the rows after it move up, the selection stays in place.
    window.Table()->selectRow(5555);
    // The prompter agrees to the question, and the store loses the entry from both of its lists.
    window.DeleteSelected();
    QCOMPARE(model->rowCount(), 9999);
    // The row number stays the same while its entry becomes the next older one, the former row
    // 5556. That also shows that the pages read before the deletion were forgotten, as they would
    // still hold the deleted entry.
    QCOMPARE(window.Table()->currentIndex().row(), 5555);
    QCOMPARE(model->index(5555, ui::HistoryModel::Date).data().toString(),
             ui::HistoryCell(all[5556], ui::HistoryModel::Date));
}

void TestHistoryAndPrint::exportReadsPagesAsTheWholeList() {
    // The program's own store, with more entries than one page of the export: nine kept as
    // the program keeps them, copied over and over later in time by the database itself (a
    // save per entry would sync the disk thousands of times).
    QTemporaryDir dir;
    {
        // The block closes the program's stores before the database is opened directly below, so
        // the two do not hold the file at the same time.
        presets::UserStores stores = presets::OpenUserStores(dir.path());
        const QDateTime start(QDate(2025, 6, 1), QTime(7, 30));
        for (int i = 0; i < 9; ++i)
            QVERIFY(stores.history->Add(
                Entry(QStringLiteral("Анна"), start.addSecs(i * 5400), 100 + 10 * i)));
        QVERIFY(stores.history->Add(Entry(QStringLiteral("Иван"), start)));
    }
    // Each INSERT copies all entries of the name and so doubles them: nine entries after nine
    // rounds are 9 * 512 = 4608. The copies are moved by the whole time range plus an hour, which
    // puts them after the last entry: the first round, over a range of twelve hours, moves them by
    // thirteen. No two entries share a moment, so their order is settled.
    sqlite3* db = nullptr;
    const QByteArray database = QFile::encodeName(
        dir.filePath(QStringLiteral("Quelvo_Programming/Quelvo_Programming.sqlite")));
    QCOMPARE(sqlite3_open(database.constData(), &db), SQLITE_OK);
    QByteArray copies = "BEGIN;";
    // SQLite sets the selected rows aside when a statement reads the table it writes to, so a
    // round does not copy its own copies. The name is taken from entry 1, the first one stored.
    // The single entry under the other name is never copied.
    for (int i = 0; i < 9; ++i)
        copies +=
            "INSERT INTO history (taken_at, name, female, age, body_mass, systolic, diastolic, "
            "breath_hold, balance, statements, health_rating, biological_age, "
            "due_biological_age, band) SELECT taken_at + (SELECT max(taken_at) - min(taken_at) + "
            "3600000 FROM history), name, female, age, body_mass, systolic, diastolic, "
            "breath_hold, balance, statements, health_rating, biological_age, "
            "due_biological_age, band FROM history WHERE name = (SELECT name FROM history "
            "WHERE id = 1);";
    copies += "COMMIT;";
    const int rc = sqlite3_exec(db, copies.constData(), nullptr, nullptr, nullptr);
    // Closed before the result is checked, because a failed QCOMPARE leaves the function at once
    // and the connection would stay open.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
    presets::UserStores stores = presets::OpenUserStores(dir.path());
    QCOMPARE(stores.history->CountForName(QStringLiteral("Анна")), 9 * 512);
    // The same export by its two ways: from a list read at once, and page by page from the store.
    // A failed read gives an empty array, which cannot equal the text of 4608 entries.
    const QByteArray whole = ui::HistoryCsv(stores.history->ForName(QStringLiteral("Анна")));
    QCOMPARE(ui::HistoryCsv(*stores.history, QStringLiteral("Анна")).value_or(QByteArray()), whole);
    // One line for the header and one for each entry, each with its line end. The entry under the
    // other name would make it one more.
    QCOMPARE(whole.count("\r\n"), 9 * 512 + 1);

    // Through the window: the file holds exactly that.
    Prompter prompter;
    prompter.saveAnswer = dir.filePath(QStringLiteral("export.csv"));
    ui::HistoryWindow window(*stores.history, QStringLiteral("Анна"), prompter);
    window.ExportCsv();
    QVERIFY(prompter.errors.isEmpty());
    QFile file(prompter.saveAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), whole);
}

void TestHistoryAndPrint::csvTimesAsTheToolkitWritesThem_data() {
    // The zones differ in kind: whole hours with and without summer time, an offset with half an
    // hour in it, and a clock change of half an hour.
    QTest::addColumn<QByteArray>("zone");
    for (const char* zone : {"UTC", "Europe/Moscow", "Europe/Berlin", "America/New_York",
                             "Australia/Lord_Howe", "Asia/Kolkata"})
        QTest::newRow(zone) << QByteArray(zone);
}

void TestHistoryAndPrint::csvTimesAsTheToolkitWritesThem() {
    QFETCH(QByteArray, zone);
    if (!QTimeZone(zone).isValid()) QSKIP("the time zone rules are not installed");
    // In force before the export is written and until the comparison is done, as both turn the
    // stored UTC times into local ones.
    const TimeZone local(zone);
    // Around clock changes (summer time in Europe and America, the half hour of Lord Howe,
    // Moscow's changes of 2011 and 2014), at the turn of a year and of a second.
    QList<qint64> instants;
    // Most changes are given as a pair, the last second before and the first after: in Berlin
    // 00:59:59 UTC is 01:59:59 and 01:00:00 UTC is 03:00:00. The 2038 moment is the first one past
    // a signed 32-bit count of seconds. In 2100 there is no 29 February, so in Moscow 23:00 UTC on
    // the 28th is already 1 March.
    for (const char* text :
         {"2011-03-26T22:59:59.999Z", "2011-03-26T23:00:00Z", "2014-10-25T21:59:59Z",
          "2014-10-25T22:00:00Z", "2026-03-29T00:59:59Z", "2026-03-29T01:00:00Z",
          "2026-10-25T00:30:00Z", "2026-10-25T01:30:00Z", "2026-03-08T06:59:59Z",
          "2026-03-08T07:00:00Z", "2026-11-01T05:30:00Z", "2026-11-01T06:30:00Z",
          "2026-04-04T14:59:59Z", "2026-04-04T15:00:00Z", "2026-10-03T15:30:00Z",
          "2025-12-31T23:59:59.500Z", "2038-01-19T03:14:08Z", "2100-02-28T23:00:00Z"})
        instants << QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs)
                        .toMSecsSinceEpoch();
    QList<presets::HistoryEntry> entries;
    for (qint64 ms : instants)
        entries << Entry(QStringLiteral("Анна"),
                         QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    // mid(3) drops the bytes that stand ahead of the text, so that the first piece is the header
    // line.
    const QStringList lines =
        QString::fromUtf8(ui::HistoryCsv(entries).mid(3)).split(QStringLiteral("\r\n"));
    // Two more pieces than entries: the header in front, and an empty one behind the last line
    // end. Entry i is therefore found in line i + 1.
    QCOMPARE(lines.size(), entries.size() + 2);
    // The expected text has no fraction of a second, so 22:59:59.999 has to be cut to 59 and not
    // rounded up to the next minute.
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(lines[i + 1].section(QLatin1Char(';'), 0, 0),
                 entries[i].takenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TestHistoryAndPrint::csvNumbersAsTheCoreWritesThem() {
    // The ages and their difference, in ten-thousandths, through the extremes a file edited by
    // hand can hold.
    const qint64 raws[] = {0,
                           1,
                           -1,
                           7,
                           -7,
                           9999,
                           10000,
                           -10000,
                           465050,
                           469050,
                           -92050,
                           514100,
                           311800,
                           123456789,
                           std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()};
    QList<presets::HistoryEntry> entries;
    for (qint64 bio : raws) {
        // Each biological age meets four due ages, the last of them the smallest 64-bit number,
        // which makes 64 entries. Mixed signs matter for the difference: -7 and 311800 give a
        // negative one, 7 and -7 a positive one of 14 ten-thousandths.
        for (qint64 due : {qint64(0), qint64(311800), qint64(-7), raws[15]}) {
            // The time is that of the run, which does no harm here, as the time column is not
            // compared. The ages computed for the entry are replaced by the raw ones.
            presets::HistoryEntry e = Entry(QStringLiteral("Анна"), QDateTime::currentDateTime());
            e.biologicalAge = core::Fixed4::FromRaw(bio);
            e.dueBiologicalAge = core::Fixed4::FromRaw(due);
            entries << e;
        }
    }
    const QStringList lines =
        QString::fromUtf8(ui::HistoryCsv(entries).mid(3)).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringList fields = lines[i + 1].split(QLatin1Char(';'));
        const presets::HistoryEntry& e = entries[i];
        // The core's own text serves as the measure, so the export has to agree with it on the
        // sign, on leading zeros and on the number of decimals, whatever those rules are.
        const auto asCore = [](core::Fixed4 v) {
            return QString::fromStdString(core::DecimalText(v));
        };
        // Fields 11 to 13 hold the biological age, the due one and their difference. The
        // difference is expected as the core's type subtracts, not as a subtraction of the two
        // texts.
        QCOMPARE(fields[11], asCore(e.biologicalAge));
        QCOMPARE(fields[12], asCore(e.dueBiologicalAge));
        QCOMPARE(fields[13], asCore(e.biologicalAge - e.dueBiologicalAge));
    }
}

namespace {

// Global because the observer is a plain function, which cannot carry a list of its own. Each part
// of the test empties it before it listens.
QStringList g_said;
void RecordSaid(QObject*, const QString& text) { g_said << text; }

}  // namespace

void TestHistoryAndPrint::keyboardClosesDeletesAndExports() {
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 1, 10), QTime(8, 0))));
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 2, 10), QTime(8, 0))));
    QTemporaryDir dir;
    Prompter prompter;
    prompter.saveAnswer = dir.filePath(QStringLiteral("история.csv"));
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A written file is said once the window has the keyboard, with its name.
    g_said.clear();
    // The former observer is kept and put back after the two exports, so the later steps and tests
    // do not write into this list.
    const auto previous = controls::SetDescriptionObserver(&RecordSaid);
    window.ExportButton()->click();
    // Retried for a while, since the words come once the window has the keyboard again, which may
    // be after click() has returned.
    QTRY_COMPARE(g_said, QStringList{QStringLiteral("Сохранено: история.csv")});
    // One that could not be written is not said to be saved.
    g_said.clear();
    // The folder in this path does not exist, so the file cannot be created and the export ends
    // with an error message.
    prompter.saveAnswer = dir.filePath(QStringLiteral("нет/такой/папки.csv"));
    window.ExportButton()->click();
    QCOMPARE(prompter.errors.size(), 1);
    // Gives a late announcement time to arrive. Checked at once, the list would be empty even if
    // the window were about to say that the file was saved.
    QTest::qWait(100);
    QCOMPARE(g_said, QStringList());
    controls::SetDescriptionObserver(previous);

    // Delete in the table asks first; the buttons name their keys.
    window.Table()->setFocus();
    // The key goes to the table, where deleting is bound. The prompter records one question and
    // agrees to it, so one of the two entries is left.
    QTest::keyClick(window.Table(), Qt::Key_Delete);
    QCOMPARE(prompter.questions.size(), 1);
    QCOMPARE(store.entries.size(), 1);
    QCOMPARE(window.DeleteButton()->accessibleDescription(),
             QStringLiteral("Сочетание клавиш: Delete в таблице"));
    auto* close = window.findChild<QPushButton*>(QStringLiteral("CloseButton"));
    QVERIFY(close);
    QVERIFY2(close->accessibleDescription().contains(QStringLiteral("Ctrl+W")),
             qPrintable(close->accessibleDescription()));

    // The platform's close keys close it, as the title bar's close box does.
    QTest::keySequence(&window, QKeySequence(QKeySequence::Close));
    // The window counts as dismissed and not accepted, so the result is the one a dialog gives
    // when it is closed or escaped from.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

void TestHistoryAndPrint::cellNamedWithItsColumnOncePerMove() {
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 1, 10), QTime(8, 0))));
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 2, 10), QTime(8, 0))));
    Prompter prompter;
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* table = window.Table();
    const QAbstractItemModel* model = table->model();
    // Asks the model for the text a screen reader would get, without one running. The window
    // passes the moves in its table on to the model, so the answer depends on the last move.
    auto spoken = [model](int row, int column) {
        return model->data(model->index(row, column), Qt::AccessibleTextRole).toString();
    };
    const QString age = QStringLiteral("Календарный возраст: 20 лет");
    // A row read whole names each value with its column.
    QCOMPARE(spoken(0, 1), age);
    // A move along the row: the screen reader names the new column itself.
    table->setCurrentIndex(model->index(0, 0));
    // The current cell was in the same row just before, so this is a move along it: the cell
    // reached gives its value alone, while the one beside it is still named with its column.
    table->setCurrentIndex(model->index(0, 1));
    QCOMPARE(spoken(0, 1), QStringLiteral("20 лет"));
    QCOMPARE(spoken(0, 2).section(QStringLiteral(": "), 0, 0),
             QStringLiteral("Биологический возраст"));
    // Onto another row: read whole again.
    table->setCurrentIndex(model->index(1, 1));
    // The move changed the row, although the column stayed the same. The cell in the old row that
    // had been shortened has its column's name back too.
    QCOMPARE(spoken(1, 1), age);
    QCOMPARE(spoken(0, 1), age);
    // The text on the screen is the bare value throughout; the column's name belongs to the
    // accessible text.
    QCOMPARE(model->data(model->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("20 лет"));
}

void TestHistoryAndPrint::chartSummaryNamesBothSeries() {
    FakeHistoryStore store;
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 1, 10), QTime(8, 0)), 110));
    store.Add(Entry(QStringLiteral("Иван"), QDateTime(QDate(2026, 2, 10), QTime(8, 0)), 160));
    Prompter prompter;
    ui::HistoryWindow window(store, QStringLiteral("Иван"), prompter);
    const QList<presets::HistoryEntry> entries = store.ForName(QStringLiteral("Иван"));
    // Lowest and highest start from the first entry, so no made-up starting value can end up in
    // the expected text.
    core::Fixed4 bioLow = entries[0].biologicalAge, bioHigh = entries[0].biologicalAge;
    core::Fixed4 dueLow = entries[0].dueBiologicalAge, dueHigh = entries[0].dueBiologicalAge;
    for (const presets::HistoryEntry& e : entries) {
        bioLow = std::min(bioLow, e.biologicalAge);
        bioHigh = std::max(bioHigh, e.biologicalAge);
        dueLow = std::min(dueLow, e.dueBiologicalAge);
        dueHigh = std::max(dueHigh, e.dueBiologicalAge);
    }
    // The two pressures, 110 and 160, must lead to different ages. If they were equal, a summary
    // with the lowest and the highest swapped would pass unnoticed.
    QVERIFY(bioLow != bioHigh);
    // The period runs from the older entry to the newer one, although the store lists the newer
    // first.
    QCOMPARE(window.ChartView()->accessibleDescription(),
             QStringLiteral("Записей: 2, с 10.01.2026 08:00 по 10.02.2026 08:00. Биологический "
                            "возраст от %1 до %2, должный биологический возраст от %3 до %4.")
                 .arg(ui::Decimal(bioLow), ui::Decimal(bioHigh), ui::Decimal(dueLow),
                      ui::Decimal(dueHigh)));
}

// Supplies main() with the application object that the windows need. The moc file is included
// below because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestHistoryAndPrint)
#include "tst_history_and_print.moc"
