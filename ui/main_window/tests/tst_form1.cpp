/*
 * Drives the program's main window through Qt Test and compares captions, control states,
 * calculated results and stored presets with literal expected values. A new window on an empty
 * temporary directory is made before each test run, and a recording prompter stands in for message
 * boxes and modal dialogs. Tests look controls up by object name, act on them, and read what
 * happened from the window or from the prompter's lists. Preset tests replace the window over the
 * same directory to show what survives a restart. Tests that depend on focus or real mouse events
 * must show the window themselves, because the setup leaves it hidden.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "command.h"
#include "form1.h"
#include "form1_controls.h"
#include "form_about.h"
#include "link_label.h"
#include "preset_box.h"
#include "result_form.h"
#include "slider.h"
#include "sqlite_store.h"
#include "twips.h"
#include "window_test_support.h"

using namespace Qt::StringLiterals;

using ui::Form1;
using ui::testing::RecordingPrompter;

namespace {

// Texts copied out of the result dialog while it is open, so the comparisons after the calculation
// need not touch the dialog again.
struct ResultSeen {
    QString calendar, due, biological, verdict;
};

}  // namespace

// Qt Test runs the private slots in declaration order. A slot named X_data fills a table, and X
// then runs once per row, so the two names must stay paired.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test reserves these three names: the first runs once before all tests, the other two run
    // around each test function and around each data row.
    void initTestCase();
    void init();
    void cleanup();

    void startValues_data();
    void startValues();
    void startStates();
    void sexSwitch();
    void pressureCaptionsFollowSliders_data();
    void pressureCaptionsFollowSliders();
    void calculation_data();
    void calculation();
    void calculateButtonOpensFreshResult();
    void calculateByKeyboard_data();
    void calculateByKeyboard();
    void controlListOrder();
    void storedInputs();
    void inputValues();
    void presetBoxThroughTheHost();
    void positions_data();
    void positions();
    void focusOrder();
    void sliderFocusFrame();
    void accessibleNames_data();
    void accessibleNames();
    void aboutLink();
    void presetRoundTrip();
    void presetDelete_data();
    void presetDelete();
    void layoutFits();
    void bringToFront();

private:
    // Finds a control of the given type at any depth below the window. A wrong name or type ends
    // the whole run through qFatal, so callers may use the result without a null check. Elements
    // of a control array are named with an underscore, such as Check1_0.
    template <typename T>
    T* Get(const char* name) {
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QString Text(const char* label) { return Get<QLabel>(label)->text(); }
    // Takes a run-time name, for the data-driven tests. Unlike Get() it gives null for an unknown
    // name, so the names in the tables must match the window exactly.
    controls::Slider* SliderNamed(const QString& name) {
        return form_->findChild<controls::Slider*>(name);
    }

    // Imitates closing and starting the program again. The directory in configDir_ stays, so saved
    // presets are found by the new window. Pointers to controls, and the old prompter with its
    // records, are stale afterwards and must be fetched again.
    void Restart(bool presetsLater = false) {
        // The old window goes first, and its store with it, so two stores never work on the same
        // directory at once.
        form_.reset();
        form_ = std::make_unique<Form1>(std::make_unique<presets::SqliteStore>(configDir_->path()),
                                        nullptr, presetsLater);
        auto prompter = std::make_unique<RecordingPrompter>();
        // The raw pointer is taken before ownership moves to the window; after the move the
        // unique_ptr is empty.
        prompter_ = prompter.get();
        form_->setPrompter(std::move(prompter));
        form_->show();
        // Keyboard focus needs an active window, not merely a visible one, so the helper waits for
        // activation before a test starts typing.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    // Replaces the text of the preset box as a user would: select all, delete, then one key event
    // per character. The window therefore sees each partial name on the way, for example "а",
    // "ан", "анн" before "анна".
    void TypePresetName(const QString& name) {
        auto* box = Get<ui::PresetBox>("Combo2");
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        // Typed key by key; QTest's own typing knows only ASCII.
        for (const QChar ch : name)
            QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    }
    // Presses and releases the left button at the centre of the control, so the pointer is left
    // over it afterwards.
    void Click(const char* button) {
        auto* b = Get<controls::Command>(button);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    // Declared before form_ because members are destroyed in reverse order: the window has to go
    // before the directory its store uses. cleanup() keeps the same order.
    std::unique_ptr<QTemporaryDir> configDir_;
    std::unique_ptr<Form1> form_;
    // Not owned. It is valid only while the present form_ lives, and init() and Restart() set it
    // anew.
    RecordingPrompter* prompter_ = nullptr;
};

// Shared test settings are applied once, before the first window is built.
void TestForm1::initTestCase() { ui::testing::ConfigureForTests(); }

// Gives each test function and each data row an empty preset directory and a window in its start
// state, so no test depends on what another one left behind. The window is not shown here.
void TestForm1::init() {
    configDir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<Form1>(std::make_unique<presets::SqliteStore>(configDir_->path()));
    auto prompter = std::make_unique<RecordingPrompter>();
    prompter_ = prompter.get();
    form_->setPrompter(std::move(prompter));
}

// Destroying the QTemporaryDir removes the directory from disk, so the window that owns the store
// is destroyed first.
void TestForm1::cleanup() {
    form_.reset();
    configDir_.reset();
}

// Captions a new window must show before any input. They are literal on purpose: a new version
// number or changed start value has to be entered here too. The link is read as a QLabel, which
// works because its class derives from QLabel.
void TestForm1::startValues_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::newRow("age") << "Label12"
                         << "20 лет";
    QTest::newRow("body mass") << "Label13"
                               << "65 кг";
    QTest::newRow("pressure") << "Label15"
                              << "110 / 80";
    QTest::newRow("breath hold") << "Label7"
                                 << "10 сек";
    QTest::newRow("balance") << "Label5"
                             << "3 сек";
    QTest::newRow("version") << "Label18"
                             << "1.0.18";
    QTest::newRow("link") << "Mail_0"
                          << "О программе";
}

void TestForm1::startValues() {
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QCOMPARE(Get<QLabel>(label.toLatin1().constData())->text(), caption);
}

void TestForm1::startStates() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Расчет биологического возраста"));
    // The client size in pixels; the window is designed for fixed positions, which positions()
    // compares one by one.
    QCOMPARE(form_->size(), QSize(739, 590));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The start sex is male. That choice decides the next checks: body mass (Slider3 and its
    // labels) is off, breath holding (Slider6) is on.
    QVERIFY(Get<QRadioButton>("Option1_0")->isChecked());
    QVERIFY(!Get<QRadioButton>("Option1_1")->isChecked());
    QVERIFY(!Get<QLabel>("Label13")->isEnabled());
    QVERIFY(!Get<QLabel>("Label2")->isEnabled());
    QVERIFY(!Get<controls::Slider>("Slider3")->Enable());
    QVERIFY(Get<controls::Slider>("Slider6")->Enable());
    // With no presets stored and no name typed there is nothing to save or delete, so both preset
    // buttons are off while the calculate button is on.
    QVERIFY(!Get<controls::Command>("Command2")->EnabledCtrl());
    QVERIFY(!Get<controls::Command>("Command3")->EnabledCtrl());
    QVERIFY(Get<controls::Command>("Command1")->EnabledCtrl());
    QCOMPARE(Get<QComboBox>("Combo1")->currentText(), QStringLiteral("удовлетворительное"));
    QCOMPARE(Get<QComboBox>("Combo1")->count(), 4);
    QVERIFY(!Get<QComboBox>("Combo1")->isEditable());
    QCOMPARE(Get<ui::PresetBox>("Combo2")->count(), 0);
    // The pressure sliders count in tens: Slider4 at 11 gives 110 and Slider5 at 8 gives 80.
    QCOMPARE(form_->Systolic(), 110);
    QCOMPARE(form_->Diastolic(), 80);
    // The columns run maximum, minimum, start value. Slider2, for example, goes from 5 to 90 and
    // starts at 20.
    const struct {
        const char* name;
        int max, min, value;
    } sliders[] = {{"Slider2", 90, 5, 20}, {"Slider3", 200, 10, 65}, {"Slider4", 36, 4, 11},
                   {"Slider5", 24, 4, 8},  {"Slider6", 300, 5, 10},  {"Slider7", 60, 1, 3}};
    for (const auto& s : sliders) {
        auto* slider = Get<controls::Slider>(s.name);
        QCOMPARE(slider->Max(), s.max);
        QCOMPARE(slider->Min(), s.min);
        QCOMPARE(slider->Value(), s.value);
    }
}

// Clicks through female, male and female again, so switching is tested in both directions and once
// more from a state that has already been switched.
void TestForm1::sexSwitch() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    auto* male = Get<QRadioButton>("Option1_0");
    auto* female = Get<QRadioButton>("Option1_1");
    const struct {
        QRadioButton* click;
        bool maleInputs;
    } steps[] = {{female, false}, {male, true}, {female, false}};
    for (const auto& step : steps) {
        // Clicks near the left edge, on the round indicator. A radio button reacts only within its
        // indicator and text, and the middle of a wide one can lie outside both.
        QTest::mouseClick(step.click, Qt::LeftButton, {}, QPoint(6, step.click->height() / 2));
        QCOMPARE(male->isChecked(), step.maleInputs);
        // Breath holding and its labels follow the male option, body mass and its labels the
        // female one, so the two groups must always be in opposite states.
        QCOMPARE(Get<controls::Slider>("Slider6")->Enable(), step.maleInputs);
        QCOMPARE(Get<QLabel>("Label6")->isEnabled(), step.maleInputs);
        QCOMPARE(Get<QLabel>("Label7")->isEnabled(), step.maleInputs);
        QCOMPARE(Get<controls::Slider>("Slider3")->Enable(), !step.maleInputs);
        QCOMPARE(Get<QLabel>("Label13")->isEnabled(), !step.maleInputs);
        QCOMPARE(Get<QLabel>("Label2")->isEnabled(), !step.maleInputs);
    }
    // Disabled inputs keep their values.
    QCOMPARE(Text("Label7"), QStringLiteral("10 сек"));
    QCOMPARE(Text("Label13"), QStringLiteral("65 кг"));
}

// Values are slider units, captions are what the user reads: 36 on Slider4 becomes "360 / 80". The
// row with 40 over 80 shows that neither pressure slider pushes the other. The age rows cover the
// Russian plural forms, "21 год" and "33 года", beside the "20 лет" of the start values.
void TestForm1::pressureCaptionsFollowSliders_data() {
    QTest::addColumn<bool>("female");
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::newRow("systolic high") << false << "Slider4" << 36 << "Label15"
                                   << "360 / 80";
    QTest::newRow("systolic below diastolic") << false << "Slider4" << 4 << "Label15"
                                              << "40 / 80";
    QTest::newRow("diastolic") << false << "Slider5" << 24 << "Label15"
                               << "110 / 240";
    QTest::newRow("age one") << false << "Slider2" << 21 << "Label12"
                             << "21 год";
    QTest::newRow("age few") << false << "Slider2" << 33 << "Label12"
                             << "33 года";
    QTest::newRow("mass") << true << "Slider3" << 200 << "Label13"
                          << "200 кг";
    QTest::newRow("breath") << false << "Slider6" << 300 << "Label7"
                            << "300 сек";
    QTest::newRow("balance") << true << "Slider7" << 60 << "Label5"
                             << "60 сек";
}

void TestForm1::pressureCaptionsFollowSliders() {
    QFETCH(bool, female);
    QFETCH(QString, slider);
    QFETCH(int, value);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    // Done before the move, because Slider3 is enabled only for the female option.
    if (female) Get<QRadioButton>("Option1_1")->setChecked(true);
    SliderNamed(slider)->MoveByUser(value);
    QCOMPARE(Get<QLabel>(label.toLatin1().constData())->text(), caption);
    // The getters must agree with the caption: 36 on the slider reads as 360 in the label and from
    // Systolic().
    if (slider == u"Slider4"_s) QCOMPARE(form_->Systolic(), value * 10);
    if (slider == u"Slider5"_s) QCOMPARE(form_->Diastolic(), value * 10);
}

// Expected results for whole sets of inputs. Both default rows use the same slider values and
// differ only in sex, yet give 51 and 29 years.
void TestForm1::calculation_data() {
    QTest::addColumn<bool>("female");
    QTest::addColumn<QList<int>>("values");  // Slider2 .. Slider7
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("biological");
    QTest::addColumn<QStringList>("verdictLines");
    QTest::newRow("male defaults")
        << false << QList<int>{20, 65, 11, 8, 10, 3} << "20 лет"
        << "31 год" << u"51 год"_s << QStringList{u"Ускоренное старение."_s};
    // The biological age of 29 is one year from the due age of 28 but nine from the calendar age
    // of 20, and the expected verdict is still the matching one.
    QTest::newRow("female defaults")
        << true << QList<int>{20, 65, 11, 8, 10, 3} << "20 лет"
        << "28 лет" << u"29 лет"_s
        << QStringList{u"Соответствие биологического возраста календарному."_s};
    // Age and both pressures are at their minimum, breath holding and balance at their maximum.
    // The result falls below zero and is shown as it is, -17, with a second line asking whether
    // the input is right.
    QTest::newRow("implausible, negative age")
        << false << QList<int>{5, 65, 4, 4, 300, 60} << "5 лет"
        << "21 год" << u"-17 лет"_s
        << QStringList{u"Нет описания."_s, u"Вы уверены, что правильно ввели данные?"_s};
}

void TestForm1::calculation() {
    QFETCH(bool, female);
    QFETCH(QList<int>, values);
    QFETCH(QString, calendar);
    QFETCH(QString, due);
    QFETCH(QString, biological);
    QFETCH(QStringList, verdictLines);

    if (female) Get<QRadioButton>("Option1_1")->setChecked(true);
    // Index 0 goes to Slider2 and index 5 to Slider7, so a row needs exactly six values in that
    // order. The sex is already set at this point.
    for (int i = 0; i < 6; ++i)
        SliderNamed(QStringLiteral("Slider%1").arg(i + 2))->MoveByUser(values[i]);

    ResultSeen seen;
    // Called while Command1_Click() is running, so it has to be installed before the call. It
    // captures locals by reference and is not used after this function returns.
    prompter_->onModal = [&](QDialog& dialog) {
        auto* result = qobject_cast<ui::ResultForm*>(&dialog);
        QVERIFY(result);
        seen = {result->Label2()->text(), result->Label6()->text(), result->Label3()->text(),
                result->Text1()->toPlainText()};
    };
    // The slot is called directly, which is why this test can leave the window hidden.
    form_->Command1_Click();
    QCOMPARE(prompter_->modalWindows, QStringList{u"ResultForm"_s});
    QCOMPARE(seen.calendar, calendar);
    QCOMPARE(seen.due, due);
    QCOMPARE(seen.biological, biological);
    const QStringList lines = seen.verdict.split(QLatin1Char('\n'));
    // The verdict may continue after the expected lines; only its beginning is compared. The
    // length is checked first so that a text that is too short fails here with a clear message.
    QVERIFY(lines.size() >= verdictLines.size());
    QCOMPARE(lines.mid(0, verdictLines.size()), verdictLines);
}

// Calculates twice with one statement ticked in between, and checks that the second dialog shows
// the new input and not the first result.
void TestForm1::calculateButtonOpensFreshResult() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Used only to count the dialogs. The texts are read inside the callback, while the dialog is
    // certainly open.
    QList<ui::ResultForm*> seen;
    QStringList texts;
    prompter_->onModal = [&](QDialog& dialog) {
        seen << qobject_cast<ui::ResultForm*>(&dialog);
        texts << qobject_cast<ui::ResultForm*>(&dialog)->Label3()->text();
    };
    auto* button = Get<controls::Command>("Command1");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    Get<QCheckBox>("Check1_0")->setChecked(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(seen.size(), 2);
    // Each calculation gets its own window; the mark moved the biological age.
    QCOMPARE(texts.first(), QStringLiteral("51 год"));
    QVERIFY(texts.last() != texts.first());
    // The statement marks and the rating reach the calculation.
    const core::Assessment a = form_->CurrentAssessment();
    QVERIFY(a.Statements[0]);
    QVERIFY(!a.Statements[1]);
    QCOMPARE(a.HealthRating, 1);
}

// Each row names the control that has the focus, the key, and whether a calculation must follow.
// Keys and modifiers travel as int and are cast back in the test.
void TestForm1::calculateByKeyboard_data() {
    QTest::addColumn<QString>("focus");  // object name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("calculates");
    const int ctrl = int(Qt::ControlModifier);
    // Enter on the number pad arrives as Key_Enter with the keypad modifier set, so the shortcut
    // has to work with that extra flag as well as with plain Ctrl.
    const int keypadCtrl = int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("Ctrl+Return in a statement")
        << "Check1_0" << int(Qt::Key_Return) << ctrl << true;
    QTest::newRow("Ctrl+Return in a slider") << "Slider2" << int(Qt::Key_Return) << ctrl << true;
    QTest::newRow("Ctrl+Return in the rating list")
        << "Combo1" << int(Qt::Key_Return) << ctrl << true;
    QTest::newRow("Ctrl+Return while typing a preset name")
        << "Combo2" << int(Qt::Key_Return) << ctrl << true;
    QTest::newRow("keypad Ctrl+Enter on a sex option")
        << "Option1_0" << int(Qt::Key_Enter) << keypadCtrl << true;
    // As designed: Enter does not click the flat button, Space only under the pointer.
    QTest::newRow("Return in a statement") << "Check1_0" << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("keypad Enter in a slider")
        << "Slider2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Return while typing a preset name")
        << "Combo2" << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("Space with the pointer elsewhere")
        << "Command1" << int(Qt::Key_Space) << 0 << false;
    QTest::newRow("Alt+Return") << "Check1_0" << int(Qt::Key_Return) << int(Qt::AltModifier)
                                << false;
}

// Sends one key to the focused control and checks whether the result dialog opened. For the rows
// that calculate, it then clicks the button and expects the same biological age.
void TestForm1::calculateByKeyboard() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, calculates);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    Get<QCheckBox>("Check1_3")->setChecked(true);  // what the window shows goes in
    QWidget* target = form_->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    // Focus can arrive a little later than setFocus(), so this polls until it is there. A key sent
    // earlier could test the wrong control.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QString biological;
    prompter_->onModal = [&](QDialog& dialog) {
        if (auto* result = qobject_cast<ui::ResultForm*>(&dialog))
            biological = result->Label3()->text();
    };
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The prompter lists modal windows in the order they opened. Expecting an empty list also
    // proves that the refused keys opened no other dialog.
    QCOMPARE(prompter_->modalWindows, calculates ? QStringList{u"ResultForm"_s} : QStringList());
    // The shortcut must leave the user where they were typing, also after the dialog has closed.
    QCOMPARE(QApplication::focusWidget(), target);
    if (!calculates) return;
    // The same calculation as a click of the button.
    prompter_->modalWindows.clear();
    QString clicked;
    prompter_->onModal = [&](QDialog& dialog) {
        clicked = qobject_cast<ui::ResultForm*>(&dialog)->Label3()->text();
    };
    Click("Command1");
    QCOMPARE(prompter_->modalWindows, QStringList{u"ResultForm"_s});
    QCOMPARE(biological, clicked);
}

// Fixes the order of the control list, because a preset key is made from a position in it. The
// first eight names take positions 0 to 7 and the 27 statements follow in falling order, so
// Check1(i) sits at 34 - i: Check1(26) at 8 and Check1(0) at 34.
void TestForm1::controlListOrder() {
    QStringList expected{u"Picture1"_s, u"Combo2"_s,  u"Command1"_s, u"Command2"_s,
                         u"Command3"_s, u"Label11"_s, u"Frame1"_s,   u"Combo1"_s};
    for (int i = 26; i >= 0; --i) expected << QStringLiteral("Check1(%1)").arg(i);
    expected << QStringList{
        u"Label10"_s, u"Frame3"_s,  u"Slider4"_s, u"Slider5"_s,  u"Slider6"_s,    u"Slider7"_s,
        u"Label5"_s,  u"Label15"_s, u"Label14"_s, u"Label9"_s,   u"Label8"_s,     u"Label7"_s,
        u"Label6"_s,  u"Label4"_s,  u"Frame2"_s,  u"Panel3d1"_s, u"Option1(1)"_s, u"Option1(0)"_s,
        u"Slider2"_s, u"Slider3"_s, u"Label1"_s,  u"Label13"_s,  u"Label12"_s,    u"Label3"_s,
        u"Label2"_s,  u"Mail(0)"_s, u"Image1"_s,  u"Label18"_s};
    QStringList got;
    QSet<QWidget*> distinct;
    for (std::size_t p = 0; p < ui::kForm1Controls.size(); ++p) {
        const ui::ControlSlot& slot = ui::kForm1Controls[p];
        const QString name = QString::fromLatin1(slot.name.data(), qsizetype(slot.name.size()));
        // A negative index marks a control that is no array element. Array elements read
        // "Check1(3)" in this list but "Check1_3" as object names.
        got << (slot.index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(slot.index));
        // The position's widget is the control of that name, on this window.
        QWidget* w = form_->ControlWidget(int(p));
        QVERIFY(w);
        QCOMPARE(w->objectName(),
                 slot.index < 0 ? name : QStringLiteral("%1_%2").arg(name).arg(slot.index));
        QCOMPARE(w->window(), form_.get());
        // Together with the size check below, this shows that no two positions lead to the same
        // widget.
        distinct.insert(w);
    }
    QCOMPARE(got, expected);
    QCOMPARE(distinct.size(), qsizetype(ui::kForm1Controls.size()));
    // One step outside either end of the list gives null.
    QVERIFY(!form_->ControlWidget(-1));
    QVERIFY(!form_->ControlWidget(int(ui::kForm1Controls.size())));
}

void TestForm1::storedInputs() {
    // Stored presets hold these keys and no others; a control renamed or moved in the list
    // must not change them.
    using presets::InputKind;
    struct Expected {
        QString key;
        QString control;
        InputKind kind;
    };
    // Entries stand in rising position order and are compared index by index, so the order counts
    // as much as the content.
    QList<Expected> expected{{u"C7"_s, u"Combo1"_s, InputKind::Combo}};
    for (int i = 26; i >= 0; --i)
        expected.append({QStringLiteral("C%1").arg(34 - i), QStringLiteral("Check1_%1").arg(i),
                         InputKind::Check});
    expected.append({{u"C37"_s, u"Slider4"_s, InputKind::Slider},
                     {u"C38"_s, u"Slider5"_s, InputKind::Slider},
                     {u"C39"_s, u"Slider6"_s, InputKind::Slider},
                     {u"C40"_s, u"Slider7"_s, InputKind::Slider},
                     {u"C51"_s, u"Option1_1"_s, InputKind::Option},
                     {u"C52"_s, u"Option1_0"_s, InputKind::Option},
                     {u"C53"_s, u"Slider2"_s, InputKind::Slider},
                     {u"C54"_s, u"Slider3"_s, InputKind::Slider}});
    const QList<presets::StoredInput> inputs = form_->StoredInputs();
    QCOMPARE(inputs.size(), expected.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const presets::StoredInput& in = inputs.at(i);
        // The key is the letter C and the position in the control list: Check1_0 at position 34
        // has the key C34.
        QCOMPARE(u'C' + QString::number(in.position), expected.at(i).key);
        QCOMPARE(form_->ControlWidget(in.position)->objectName(), expected.at(i).control);
        QCOMPARE(in.kind, expected.at(i).kind);
        // Only the combo box reports a number of choices, 4, the same count startStates() finds in
        // Combo1. Other kinds report 0.
        QCOMPARE(in.choices, in.kind == InputKind::Combo ? 4 : 0);
    }
}

// Reads and writes inputs by position, the way presets do. Sliders and the list carry their
// number, while check boxes and options use 1 and 0.
void TestForm1::inputValues() {
    // The start values, read through the positions the presets use.
    QCOMPARE(form_->InputValue(37), 11);  // Slider4
    QCOMPARE(form_->InputValue(53), 20);  // Slider2
    QCOMPARE(form_->InputValue(52), 1);   // Option1(0), male
    QCOMPARE(form_->InputValue(51), 0);
    QCOMPARE(form_->InputValue(7), 1);   // Combo1
    QCOMPARE(form_->InputValue(34), 0);  // Check1(0)

    form_->SetInputValue(34, 1);
    QVERIFY(Get<QCheckBox>("Check1_0")->isChecked());
    form_->SetInputValue(7, 3);
    QCOMPARE(Get<QComboBox>("Combo1")->currentIndex(), 3);
    // Stored slider values are applied as they are, without range checks.
    form_->SetInputValue(54, 250);
    QCOMPARE(Get<controls::Slider>("Slider3")->Value(), 250);
    QCOMPARE(form_->InputValue(54), 250);

    // The sex pair: marking one switches the sex and its inputs; clearing the marked one is
    // refused, so a preset with both options false keeps the present sex.
    form_->SetInputValue(51, 1);
    QVERIFY(Get<QRadioButton>("Option1_1")->isChecked());
    QCOMPARE(form_->InputValue(52), 0);
    QVERIFY(Get<controls::Slider>("Slider3")->Enable());
    QVERIFY(!Get<controls::Slider>("Slider6")->Enable());
    // Option1(1) is marked at this point, so clearing it and then its partner must change nothing.
    // Otherwise neither sex would be chosen.
    form_->SetInputValue(51, 0);
    form_->SetInputValue(52, 0);
    QVERIFY(Get<QRadioButton>("Option1_1")->isChecked());
    QVERIFY(!Get<QRadioButton>("Option1_0")->isChecked());
    form_->SetInputValue(52, 1);
    QVERIFY(Get<QRadioButton>("Option1_0")->isChecked());
    QVERIFY(Get<controls::Slider>("Slider6")->Enable());

    // Positions that hold no input are left alone.
    form_->SetInputValue(0, 1);
    // Position 0 is Picture1, and -1 and 1000 lie outside the list of 63 controls. Reading such a
    // position gives 0.
    form_->SetInputValue(-1, 1);
    form_->SetInputValue(1000, 1);
    QCOMPARE(form_->InputValue(35), 0);  // Label10
    QCOMPARE(form_->InputValue(1000), 0);
}

// Exercises the functions the preset logic uses to reach the box and the two buttons, with no
// store involved. Two names differ only in letter case, to tell the exact search from the
// upper-case one.
void TestForm1::presetBoxThroughTheHost() {
    auto* box = Get<ui::PresetBox>("Combo2");
    QSignalSpy clicks(box, &ui::PresetBox::Click);
    box->setText(QStringLiteral("набранное"));
    form_->AddPresetEntries(presets::PresetNames::FromList(
        {QStringLiteral("Анна"), QStringLiteral("анна"), QStringLiteral("Борис")}));
    QCOMPARE(box->count(), 3);
    // Filling the list must not replace text the user has already typed, nor select an entry.
    QCOMPARE(form_->PresetText(), QStringLiteral("набранное"));
    QCOMPARE(form_->SelectedPreset(), -1);
    // The exact search respects case and wants the whole name: "анна" is entry 1, not 0, and "Анн"
    // is not found. The other search expects its argument in upper case already and returns the
    // first match, so "АННА" gives 0 and "анна" gives -1.
    QCOMPARE(form_->IndexOfPreset(QStringLiteral("анна")), 1);
    QCOMPARE(form_->IndexOfPresetUpper(QStringLiteral("АННА")), 0);
    QCOMPARE(form_->IndexOfPreset(QStringLiteral("Анн")), -1);
    QCOMPARE(form_->IndexOfPresetUpper(QStringLiteral("анна")), -1);

    // Selected for the catalogue, which loads the preset itself: no Click comes back.
    form_->SelectPreset(2);
    QCOMPARE(form_->SelectedPreset(), 2);
    QCOMPARE(form_->PresetText(), QStringLiteral("Борис"));
    QCOMPARE(clicks.count(), 0);
    // Removing an entry above the selected one moves the selection from 2 to 1, while the same
    // name stays selected and shown.
    form_->RemovePresetEntry(0);
    QCOMPARE(form_->SelectedPreset(), 1);
    QCOMPARE(form_->PresetText(), QStringLiteral("Борис"));

    form_->SetSaveEnabled(true);
    form_->SetDeleteEnabled(false);
    QVERIFY(Get<controls::Command>("Command2")->EnabledCtrl());
    QVERIFY(!Get<controls::Command>("Command3")->EnabledCtrl());
}

// Design positions in twips, 1440 to the inch, so 75 twips are 5 pixels at 96 dpi. QRect merely
// carries the four numbers here. The names in the first column are object names, with the
// underscore form for array elements.
void TestForm1::positions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");  // left, top, width, height
    QTest::addColumn<QString>("parent");
    QTest::newRow("Frame2") << "Frame2" << QRect(75, 795, 10935, 930) << "Form1";
    QTest::newRow("Slider2") << "Slider2" << QRect(4230, 255, 5610, 195) << "Frame2";
    QTest::newRow("Option1(1)") << "Option1_1" << QRect(840, 570, 1125, 285) << "Frame2";
    QTest::newRow("Slider5") << "Slider5" << QRect(6600, 315, 3240, 195) << "Frame3";
    QTest::newRow("Check1(0)") << "Check1_0" << QRect(210, 270, 2775, 300) << "Frame1";
    QTest::newRow("Check1(13)") << "Check1_13" << QRect(210, 3975, 5385, 300) << "Frame1";
    QTest::newRow("Check1(21)") << "Check1_21" << QRect(5700, 2265, 4980, 300) << "Frame1";
    QTest::newRow("Check1(24)") << "Check1_24" << QRect(5700, 3120, 5175, 300) << "Frame1";
    QTest::newRow("Check1(26)") << "Check1_26" << QRect(5700, 3735, 5160, 540) << "Frame1";
    QTest::newRow("Combo1") << "Combo1" << QRect(5700, 4320, 2445, 315) << "Frame1";
    QTest::newRow("Picture1") << "Picture1" << QRect(75, 8160, 10935, 630) << "Form1";
    QTest::newRow("Mail(0)") << "Mail_0" << QRect(9480, 120, 1470, 255) << "Form1";
    QTest::newRow("Label18") << "Label18" << QRect(2955, 60, 780, 285) << "Form1";
}

void TestForm1::positions() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, parent);
    auto* w = form_->findChild<QWidget*>(name);
    QVERIFY(w);
    // Geometry is relative to the direct parent, so the parent is checked first; the right numbers
    // in the wrong frame would be a different place on screen.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(),
             controls::TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

// Walks the whole Tab chain once round, from the marked sex option back to it. Option1_1 is absent
// because Tab stops only at the checked button of a radio group.
void TestForm1::focusOrder() {
    // With both preset buttons switched on, every stop of the window is in the chain.
    Get<controls::Command>("Command2")->setEnabledCtrl(true);
    Get<controls::Command>("Command3")->setEnabledCtrl(true);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Get<QWidget>("Option1_0"));

    // Body mass is switched off for the start sex and takes no focus.
    QStringList expected{u"Slider2"_s, u"Slider4"_s, u"Slider5"_s, u"Slider6"_s, u"Slider7"_s};
    for (int i = 0; i < 27; ++i) expected << QStringLiteral("Check1_%1").arg(i);
    // The chain visits delete and calculate before save, and ends with the control it started
    // from.
    expected << u"Combo1"_s << u"Combo2"_s << u"Command3"_s << u"Command1"_s << u"Command2"_s
             << u"Option1_0"_s;
    QStringList got;
    for (int i = 0; i < expected.size(); ++i) {
        // Sent to whichever widget has the focus now, so a single wrong stop shows up in the list
        // and the walk goes on from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        // The editable preset box keeps the focus in its line edit.
        while (f && f->objectName().isEmpty()) f = f->parentWidget();
        got << (f ? f->objectName() : QStringLiteral("(none)"));
    }
    QCOMPARE(got, expected);
}

// The frame must appear when focus arrives by Tab and vanish when it moves on. The window has to
// be active, or no focus events are delivered.
void TestForm1::sliderFocusFrame() {
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    auto* slider = Get<controls::Slider>("Slider4");
    QVERIFY(!slider->FocusFrameVisible());
    slider->setFocus(Qt::TabFocusReason);
    QVERIFY(slider->FocusFrameVisible());
    Get<QWidget>("Check1_0")->setFocus(Qt::TabFocusReason);
    QVERIFY(!slider->FocusFrameVisible());
}

// Names that screen readers announce. Sliders have no text of their own, so theirs must be set
// separately. The long statement is expected as one unbroken string, although its control is
// taller than its neighbours, 540 twips against 300.
void TestForm1::accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("age") << "Slider2"
                         << "Возраст";
    QTest::newRow("mass") << "Slider3"
                          << "Масса тела";
    QTest::newRow("systolic") << "Slider4"
                              << "Систолическое давление";
    QTest::newRow("diastolic") << "Slider5"
                               << "Диастолическое давление";
    QTest::newRow("breath") << "Slider6"
                            << "Задержка дыхания";
    QTest::newRow("balance") << "Slider7"
                             << "Время на одной ноге";
    QTest::newRow("presets") << "Combo2"
                             << "Сохранения";
    QTest::newRow("save") << "Command2"
                          << "Сохранить";
    QTest::newRow("delete") << "Command3"
                            << "Удалить";
    QTest::newRow("calculate") << "Command1"
                               << "Рассчитать";
    QTest::newRow("long statement") << "Check1_26"
                                    << "Бывают периоды, когда я чувствую себя радостно "
                                       "возбужденным, счастливым";
}

void TestForm1::accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    QCOMPARE(form_->findChild<QWidget*>(name)->accessibleName(), accessible);
}

// Follows the link's colour through hovering, leaving, pressing and releasing, and checks that the
// press opens the about dialog with this window as its parent.
void TestForm1::aboutLink() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    auto* link = Get<ui::LinkLabel>("Mail_0");
    const controls::OleColor highlight = controls::SystemColor(controls::kColorHighlight);
    QVERIFY(link->Underline());
    QVERIFY(link->toolTip().isEmpty());

    QTest::mouseMove(link, QPoint(40, 5));
    QCOMPARE(link->ForeColor(), ui::LinkLabel::kHoverColor);
    // Moving onto another control resets nothing; onto the bare window surface it does.
    QTest::mouseMove(Get<QWidget>("Frame2"), QPoint(200, 40));
    QCOMPARE(link->ForeColor(), ui::LinkLabel::kHoverColor);
    // The point lies right of Label18, which ends at 3735 twips or 249 pixels at 96 dpi, and above
    // Frame2, so the window itself receives the move.
    QTest::mouseMove(form_.get(), QPoint(300, 10));
    QCOMPARE(link->ForeColor(), ui::LinkLabel::kIdleColor);

    // Recorded inside the callback because the highlight is expected only while the dialog is
    // open; after the release the link is back to its idle colour.
    controls::OleColor colourWhileOpen = 0;
    prompter_->onModal = [&](QDialog& dialog) {
        QVERIFY(qobject_cast<ui::FormAbout*>(&dialog));
        QCOMPARE(dialog.parentWidget(), form_.get());
        colourWhileOpen = link->ForeColor();
    };
    // The dialog is run from within this press, so the list can be checked before any release is
    // sent.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(40, 5));
    // Opened on the press, not the release.
    QCOMPARE(prompter_->modalWindows, QStringList{u"FormAbout"_s});
    QCOMPARE(colourWhileOpen, highlight);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(40, 5));
    QCOMPARE(link->ForeColor(), ui::LinkLabel::kIdleColor);
    // The main window's link keeps its underline throughout.
    QVERIFY(link->Underline());
}

// Saves a preset, restarts and loads it by typing its name, then repeats the loading with the list
// read late. The saved inputs all differ from the start values, so a load that did nothing would
// be noticed.
void TestForm1::presetRoundTrip() {
    Restart();
    auto* save = Get<controls::Command>("Command2");
    auto* remove = Get<controls::Command>("Command3");
    QTest::mouseClick(Get<QRadioButton>("Option1_1"), Qt::LeftButton, {}, QPoint(6, 8));
    Get<controls::Slider>("Slider4")->MoveByUser(36);
    Get<QCheckBox>("Check1_3")->setChecked(true);
    Get<QComboBox>("Combo1")->setCurrentIndex(3);

    // A name of spaces only does not count as a name, so saving stays off.
    TypePresetName(QStringLiteral("   "));
    QVERIFY(!save->EnabledCtrl());
    TypePresetName(QStringLiteral("Анна"));
    QVERIFY(save->EnabledCtrl());
    // Deleting needs a stored preset, and this name is still new.
    QVERIFY(!remove->EnabledCtrl());
    Click("Command2");
    QCOMPARE(prompter_->informations, QStringList{u"Установки 'Анна' сохранены."_s});

    // A fresh start lists the preset and shows the design-time inputs.
    Restart();
    auto* box = Get<ui::PresetBox>("Combo2");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QStringLiteral("Анна"));
    QVERIFY(Get<QRadioButton>("Option1_0")->isChecked());
    QCOMPARE(Text("Label15"), QStringLiteral("110 / 80"));

    // The name in another letter case selects and loads it.
    TypePresetName(QStringLiteral("анна"));
    QVERIFY(Get<QRadioButton>("Option1_1")->isChecked());
    QVERIFY(Get<controls::Slider>("Slider3")->Enable());
    QVERIFY(!Get<controls::Slider>("Slider6")->Enable());
    QVERIFY(Get<QLabel>("Label13")->isEnabled());
    QVERIFY(!Get<QLabel>("Label7")->isEnabled());
    QCOMPARE(Text("Label15"), QStringLiteral("360 / 80"));
    QCOMPARE(form_->Systolic(), 360);
    QVERIFY(Get<QCheckBox>("Check1_3")->isChecked());
    QCOMPARE(Get<QComboBox>("Combo1")->currentIndex(), 3);
    // Once the stored preset is loaded the buttons change places: nothing new to save, but
    // something to delete.
    QVERIFY(!Get<controls::Command>("Command2")->EnabledCtrl());
    QVERIFY(Get<controls::Command>("Command3")->EnabledCtrl());
    QVERIFY(prompter_->errors.isEmpty());

    // The program reads the list once its window is up: until then the box is empty and the
    // window as at any start; then the same list, and a name typed selects and loads as before.
    Restart(/*presetsLater=*/true);
    // The earlier pointer belongs to the window that was just destroyed, so the box is looked up
    // again.
    box = Get<ui::PresetBox>("Combo2");
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QString());
    QVERIFY(!Get<controls::Command>("Command2")->EnabledCtrl());
    QVERIFY(!Get<controls::Command>("Command3")->EnabledCtrl());
    form_->LoadPresetList();
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QStringLiteral("Анна"));
    // Reading the list fills the box but selects nothing, so there is still no preset to delete.
    QVERIFY(!Get<controls::Command>("Command3")->EnabledCtrl());
    TypePresetName(QStringLiteral("анна"));
    QCOMPARE(Text("Label15"), QStringLiteral("360 / 80"));
    QVERIFY(Get<controls::Command>("Command3")->EnabledCtrl());
    QVERIFY(prompter_->errors.isEmpty());
}

void TestForm1::presetDelete_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// Saves a preset, asks for its deletion and answers as the row says. The name must leave the list
// only after a yes.
void TestForm1::presetDelete() {
    QFETCH(bool, answerYes);
    Restart();
    TypePresetName(QStringLiteral("Иван"));
    Click("Command2");
    Restart();
    auto* box = Get<ui::PresetBox>("Combo2");
    box->setListIndex(0);
    QVERIFY(Get<controls::Command>("Command3")->EnabledCtrl());
    // Set before the click, because the question is asked and answered during it.
    prompter_->answerYes = answerYes;
    Click("Command3");
    QCOMPARE(prompter_->questions,
             QStringList{u"Вы действительно хотите удалить сохранение 'Иван'?"_s});
    QCOMPARE(box->count(), answerYes ? 0 : 1);
    // Another start reads the directory again, which shows that the answer took effect in the
    // store and not just in the box.
    Restart();
    QCOMPARE(Get<ui::PresetBox>("Combo2")->count(), answerYes ? 0 : 1);
}

// Saves a picture of the window and lets the shared checker look for layout problems. The pair
// passed to it is the one exception allowed.
void TestForm1::layoutFits() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    ui::testing::SaveShot(*form_, QStringLiteral("form1"));
    // The link's text is right-aligned and leaves the icon its place.
    const QStringList problems = ui::testing::LayoutProblems(form_.get(), {u"Mail_0+Image1"_s});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestForm1::bringToFront() {
    form_->showMinimized();
    // Some platforms never expose a minimized window, so being minimized is accepted as well.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()) || form_->isMinimized());
    ui::BringToFront(form_.get());
    QVERIFY(!form_->isMinimized());
    QVERIFY(form_->isVisible());
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
