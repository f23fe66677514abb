#pragma once

#include <QList>
#include <QWidget>
#include <array>
#include <memory>

#include "assessment.h"
#include "form1_controls.h"
#include "preset_catalogue.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace controls {
class Command;
class Slider;
}  // namespace controls

namespace presets {
class HistoryStore;
class SettingsStore;
}  // namespace presets

namespace ui {

class HistoryAndPrintModule;
class LinkLabel;
class PresetBox;
class Prompter;

// The program's working window: the inputs of one estimate, the calculation and the presets.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // store: where the presets live; the user's settings when null. The preset box's list is
    // read at once, or with presetsLater only when LoadPresetList() is called: the program
    // does so once the window is up, since the list is seen only when it is dropped down.
    explicit Form1(std::unique_ptr<presets::SettingsStore> store = nullptr,
                   QWidget* parent = nullptr, bool presetsLater = false);
    ~Form1() override;

    void LoadPresetList();

    // Who shows message boxes and modal windows (tests put in their own).
    void setPrompter(std::unique_ptr<Prompter> prompter);
    // Where results are kept over time; without one the history is not offered.
    void setHistoryStore(std::unique_ptr<presets::HistoryStore> history);
    presets::HistoryStore* historyStore() const { return history_.get(); }
    // Where the history and print features come from; the program's own module unless set.
    void setHistoryAndPrintModule(HistoryAndPrintModule& module) { module_ = &module; }

    // The name of the preset last loaded or saved, while the box still shows it and it is
    // still in the list; else empty.
    QString LoadedPresetName() const;
    // The history window for a name, as the preset box's menu opens it.
    void ShowHistory(const QString& name);

    // The control at that position of kForm1Controls.
    QWidget* ControlWidget(int position) const;

    // The stored inputs in control-list order, and their values as the window shows them.
    QList<presets::StoredInput> StoredInputs() const { return storedInputs_; }
    int InputValue(int position) const;
    // As the user would set it: an option set to 1 switches the sex; setting the marked option
    // to 0 is refused (one of the two is always marked).
    void SetInputValue(int position, int value);
    // The value captions and the pressures, from the sliders' present values.
    void RefreshCaptions();
    void ShowError(const QString& text);

    // Pressures in mmHg, as the pressure sliders last reported them.
    int Systolic() const { return systolic_; }
    int Diastolic() const { return diastolic_; }

    // The inputs as the window shows them.
    core::Assessment CurrentAssessment() const;

    // Event handlers.
    void Slider2_Scroll(int value);
    void Slider3_Scroll(int value);
    void Slider4_Scroll(int value);
    void Slider5_Scroll(int value);
    void Slider6_Scroll(int value);
    void Slider7_Scroll(int value);
    void Option1_Click(int index);
    void Command1_Click();
    void Mail_MouseMove(int index);
    void Mail_MouseDown(int index);
    void Mail_MouseUp(int index);
    void DisLink();

public slots:
    // The preset box and its buttons: each asks the catalogue and shows what came of it.
    void Combo2_Change();   // the box's text edited
    void Combo2_Click();    // an entry selected: loads it
    void Command2_Click();  // save
    void Command3_Click();  // delete (asks first)

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopStrip();
    void BuildFrame2();
    void BuildFrame3();
    void BuildFrame1();
    void BuildBottomBar();
    void BuildStoredInputs();
    void SetTabOrder();
    void Form_Load();
    // Gives the control its object name and its place in the control list.
    void Register(QWidget* widget, Control control, int index = -1);
    controls::Slider* MakeSlider(QWidget* parent, Control control, const QString& accessibleName,
                                 double left, double top, double width);
    QLabel* AddLabel(QWidget* parent, Control control, const QString& text, double left, double top,
                     double width, double height);
    controls::Command* MakeButton(QWidget* parent, Control control);
    void InstallCalculateShortcut();
    void InstallPresetBoxMenu();
    // The keyboard's ways to what the flat buttons and the link do (form1_shortcuts.cpp).
    void InstallKeyboardRoutes();
    void UpdatePresetButtons();
    presets::InputValues CurrentInputValues() const;

    std::unique_ptr<presets::SettingsStore> store_;
    std::unique_ptr<Prompter> prompter_;
    std::unique_ptr<presets::PresetCatalogue> catalogue_;
    std::unique_ptr<presets::HistoryStore> history_;
    HistoryAndPrintModule* module_;
    bool presetsLater_ = false;
    QString currentPreset_;    // the preset last loaded or saved
    QString lastHistoryName_;  // offered again when the next result goes to the history

    int systolic_ = 0;
    int diastolic_ = 0;

    std::array<QWidget*, kForm1ControlCount> controls_{};  // by position
    QList<presets::StoredInput> storedInputs_;

    QFrame* picture1_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label5_ = nullptr;
    QLabel* label6_ = nullptr;
    QLabel* label7_ = nullptr;
    QLabel* label12_ = nullptr;
    QLabel* label13_ = nullptr;
    QLabel* label15_ = nullptr;
    QLabel* label18_ = nullptr;
    LinkLabel* mail0_ = nullptr;
    std::array<QRadioButton*, 2> option1_{};
    std::array<QCheckBox*, core::kStatementCount> check1_{};
    controls::Slider* slider2_ = nullptr;
    controls::Slider* slider3_ = nullptr;
    controls::Slider* slider4_ = nullptr;
    controls::Slider* slider5_ = nullptr;
    controls::Slider* slider6_ = nullptr;
    controls::Slider* slider7_ = nullptr;
    QComboBox* combo1_ = nullptr;
    PresetBox* combo2_ = nullptr;
    controls::Command* command1_ = nullptr;
    controls::Command* command2_ = nullptr;
    controls::Command* command3_ = nullptr;
};

// A caption fitted to width pixels: line breaks where the words no longer fit.
QString WrapToWidth(const QString& text, const QFont& font, int width);

}  // namespace ui
