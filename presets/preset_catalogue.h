#pragma once

#include <QList>
#include <QString>
#include <optional>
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

    // The catalogue entries, read from the store once and then kept in step with every change
    // this catalogue commits, so that a save or a delete does not read them all again.
    const Numbered& Catalogue();
    Numbered ReadCatalogue() const;
    // Whether the kept entries still match the store where a change is about to touch it: the
    // entry of that name, and the key a new entry numbered newNumber would take. They differ
    // only when something else wrote the store; the entries are then read again.
    bool StoreAgrees(const QString& name, std::optional<qint32> newNumber) const;
    void Forget(qint32 number);
    QString RecordSection(const QString& name) const;
    void UpdateButtons();
    // Removes the stored preset of that name (catalogue key and its own values, not the
    // presets nested below it); its number, or nothing when the catalogue has no such name.
    std::optional<qint32> DeleteStored(const QString& name, const Numbered& catalogue);
    // DelPreset; false when the deletion could not be written.
    bool DeleteSelected();
    bool WriteRecord(const QString& section);
    void ReadRecord(const QString& section);

    SettingsStore& store_;
    PresetHost& host_;
    QString currentSection_;
    std::optional<Numbered> catalogue_;
};

}  // namespace presets
