#pragma once

// A stand-in for the main window as the preset catalogue sees it, shared by the model,
// crash-safety and bad-store tests and by the catalogue fuzzer: the same ordered control list
// (so the same "C" + position keys), real check boxes, option buttons, health list and preset
// box, sliders and buttons standing in through the properties the catalogue reaches.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>
#include <array>

#include "preset_box.h"
#include "preset_catalogue.h"
#include "presets.h"
#include "sqlite_store.h"

namespace presets_testing {

// Every input of the form.
struct Inputs {
    int health = 1;
    std::array<bool, 27> checks{};
    std::array<int, 8> slider{0, 0, 20, 65, 11, 8, 10, 3};  // Slider2 .. Slider7 at [2] .. [7]
    bool female = false;

    bool operator==(const Inputs&) const = default;
};

// The stored text of every input key, as the catalogue writes it.
inline QList<std::pair<QString, QString>> StoredKeys(const Inputs& in) {
    QList<std::pair<QString, QString>> keys;
    keys.append({QStringLiteral("C7"), QString::number(in.health)});
    for (int i = 0; i < 27; ++i)
        keys.append({QStringLiteral("C%1").arg(34 - i),
                     in.checks[i] ? QStringLiteral("1") : QStringLiteral("0")});
    const int sliderKey[8] = {0, 0, 53, 54, 37, 38, 39, 40};
    for (int s = 2; s <= 7; ++s)
        keys.append({QStringLiteral("C%1").arg(sliderKey[s]), QString::number(in.slider[s])});
    keys.append(
        {QStringLiteral("C51"), in.female ? QStringLiteral("True") : QStringLiteral("False")});
    keys.append(
        {QStringLiteral("C52"), in.female ? QStringLiteral("False") : QStringLiteral("True")});
    return keys;
}

// Sliders and buttons as the catalogue reaches them: through properties of these names.
class SliderStandIn : public QObject {
public:
    using QObject::QObject;
    int Value() const { return property("Value").toInt(); }
    void setValue(int v) { setProperty("Value", v); }
};

class ButtonStandIn : public QObject {
public:
    using QObject::QObject;
    bool EnabledCtrl() const { return property("EnabledCtrl").toBool(); }
};

class StandInForm : public QWidget, public presets::PresetHost {
public:
    StandInForm() {
        const auto plain = [this](const char* name) { Add(name, new QObject(this)); };
        plain("Picture1");
        Add("Combo2", &box);
        plain("Command1");
        Add("Command2", &save);
        Add("Command3", &del);
        plain("Label11");
        plain("Frame1");
        health = new QComboBox(this);
        health->addItems({QStringLiteral("хорошее"), QStringLiteral("удовлетворительное"),
                          QStringLiteral("плохое"), QStringLiteral("очень плохое")});
        Add("Combo1", health);
        for (int i = 26; i >= 0; --i) {
            check[i] = new QCheckBox(this);
            Add("Check1", check[i], i);
        }
        plain("Label10");
        plain("Frame3");
        for (int s : {4, 5, 6, 7}) AddSlider(s);
        for (const char* n : {"Label5", "Label15", "Label14", "Label9", "Label8", "Label7",
                              "Label6", "Label4", "Frame2", "Panel3d1"})
            plain(n);
        female = new QRadioButton(this);
        male = new QRadioButton(this);
        Add("Option1", female, 1);
        Add("Option1", male, 0);
        AddSlider(2);
        AddSlider(3);
        for (const char* n : {"Label1", "Label13", "Label12", "Label3", "Label2"}) plain(n);
        save.setProperty("EnabledCtrl", false);
        del.setProperty("EnabledCtrl", false);
        Set(Inputs{});
        QObject::connect(female, &QRadioButton::toggled, [this](bool on) {
            if (on) sexSwitches.append(QStringLiteral("female"));
        });
        QObject::connect(male, &QRadioButton::toggled, [this](bool on) {
            if (on) sexSwitches.append(QStringLiteral("male"));
        });
    }

    Inputs Get() const {
        Inputs in;
        in.health = health->currentIndex();
        for (int i = 0; i < 27; ++i) in.checks[i] = check[i]->isChecked();
        for (int s = 2; s <= 7; ++s) in.slider[s] = slider[s]->Value();
        in.female = female->isChecked();
        return in;
    }
    void Set(const Inputs& in) {
        health->setCurrentIndex(in.health);
        for (int i = 0; i < 27; ++i) check[i]->setChecked(in.checks[i]);
        for (int s = 2; s <= 7; ++s) slider[s]->setValue(in.slider[s]);
        (in.female ? female : male)->setChecked(true);
    }

    const QList<presets::ControlEntry>& ControlList() const override { return controls; }
    void RefreshCaptions() override {
        ++refreshes;
        QList<int> values;
        for (int s = 2; s <= 7; ++s) values.append(slider[s]->Value());
        refreshed.append(values);
    }
    void ShowInformation(const QString& text) override { information.append(text); }
    bool AskYesNo(const QString& text) override {
        questions.append(text);
        return answerYes;
    }
    void ShowError(const QString& text) override { errors.append(text); }

    ui::PresetBox box{this};
    ButtonStandIn save;
    ButtonStandIn del;
    QComboBox* health = nullptr;
    QCheckBox* check[27] = {};
    QRadioButton* female = nullptr;
    QRadioButton* male = nullptr;
    SliderStandIn* slider[8] = {};
    QList<presets::ControlEntry> controls;

    int refreshes = 0;
    QList<QList<int>> refreshed;  // the slider values at each refresh
    QStringList information, questions, errors, sexSwitches;
    bool answerYes = true;

private:
    void Add(const char* name, QObject* object, int index = -1) {
        controls.append({QString::fromLatin1(name), index, object});
    }
    void AddSlider(int number) {
        slider[number] = new SliderStandIn(this);
        Add(QStringLiteral("Slider%1").arg(number).toLatin1().constData(), slider[number]);
    }
};

// One run of the program on a configuration directory: store, form and catalogue, wired as
// the main window wires them, with the presets listed.
struct Run {
    explicit Run(const QString& configDir)
        : store(configDir), catalogue(store, form, form.box, form.save, form.del) {
        QObject::connect(&form.box, &ui::PresetBox::Change, [this] { catalogue.Combo2_Change(); });
        QObject::connect(&form.box, &ui::PresetBox::Click, [this] { catalogue.Combo2_Click(); });
        catalogue.LoadPresets();
    }

    // Replaces the box's text key by key, as the user types.
    void Type(const QString& text) {
        QLineEdit* edit = form.box.lineEdit();
        edit->selectAll();
        Key(edit, Qt::Key_Delete, QString());
        for (const QChar c : text) Key(edit, Qt::Key_unknown, QString(c));
    }
    QStringList Entries() const {
        QStringList out;
        for (int i = 0; i < form.box.ListCount(); ++i) out.append(form.box.List(i));
        return out;
    }
    bool SaveEnabled() const { return form.save.EnabledCtrl(); }
    bool DeleteEnabled() const { return form.del.EnabledCtrl(); }

    presets::SqliteStore store;
    StandInForm form;
    presets::PresetCatalogue catalogue;

private:
    static void Key(QWidget* w, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
};

}  // namespace presets_testing
