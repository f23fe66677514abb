#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <utility>

#include "preset_box.h"
#include "presets.h"
#include "settings_store.h"

namespace presets {

// One control of the main window's ordered control list.
struct ControlEntry {
    QString name;    // "Check1", "Option1", "Slider4", "Combo1", "Label5", "Picture1", ...
    int index = -1;  // element index within a control array, -1 if not an array
    QObject* object = nullptr;
};

// What the catalogue needs of the window.
class PresetHost {
public:
    virtual ~PresetHost() = default;
    virtual const QList<ControlEntry>& ControlList() const = 0;  // positions 0 .. count-1
    // The Scroll handlers of Slider2 .. Slider7, in that order, with each slider's Value.
    virtual void RefreshCaptions() = 0;
    virtual void ShowInformation(const QString& text) = 0;
    virtual bool AskYesNo(const QString& text) = 0;  // true unless the answer is No
    virtual void ShowError(const QString& text) = 0;
};

// The named presets: the catalogue section lists the names under "_" + n + "_" and each
// preset's section holds one value per input control under "C" + its list position.
// Inputs are reached through Qt properties chosen by the control's name: "Chec…" check boxes
// ("checked", stored 1/0), "Opti…" option buttons ("checked", True/False), "Slid…" sliders
// ("Value") and "Combo1" ("currentIndex").
class PresetCatalogue {
public:
    // The buttons are switched through their "EnabledCtrl" property.
    PresetCatalogue(SettingsStore& store, PresetHost& host, ui::PresetBox& box, QObject& saveButton,
                    QObject& deleteButton);

    void LoadPresets();
    void Combo2_Change();
    void Combo2_Click();
    void Command2_Click();  // save
    void Command3_Click();  // delete (asks first)
    void DelPreset();
    QString CurrentPresetSection() const { return currentSection_; }

private:
    using Numbered = QList<std::pair<qint32, QString>>;  // (number, name), in number order

    Numbered Catalogue() const;
    QString RecordSection(const QString& name) const;
    void UpdateButtons();
    // Removes the stored preset of that name (catalogue key and its own values, not the
    // presets nested below it); false when the catalogue has no such name.
    bool DeleteStored(const QString& name, const Numbered& catalogue);
    // DelPreset; false when the deletion could not be written.
    bool DeleteSelected();
    bool WriteRecord(const QString& section);
    void ReadRecord(const QString& section);

    SettingsStore& store_;
    PresetHost& host_;
    ui::PresetBox& box_;
    QObject& saveButton_;
    QObject& deleteButton_;
    QString currentSection_;
};

}  // namespace presets
