#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "preset_host.h"
#include "presets.h"
#include "settings_store.h"

namespace presets {

// The named presets: the catalogue section lists the names under "_" + n + "_" and each
// preset's section holds one value per stored input under "C" + its position: check boxes
// 1/0, option buttons True/False, sliders their value and the health list its index.
class PresetCatalogue {
public:
    PresetCatalogue(SettingsStore& store, PresetHost& host);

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
    QString currentSection_;
};

}  // namespace presets
