#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "preset_host.h"
#include "preset_names.h"
#include "presets.h"
#include "settings_store.h"

namespace presets {

// The named presets: the catalogue section lists the names under "_" + n + "_" and each
// preset's section holds one value per stored input under "C" + its position: check boxes
// 1/0, option buttons True/False, sliders their value and the health list its index.
//
// Another copy of the program, or another program, may write the same store at any moment:
// every save and delete is decided inside its own batch, on the catalogue as the batch sees
// it, so that a name is never listed twice, a save is never lost and a deleted preset never
// comes back, whatever happened in between.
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
    // The entries in number order: numbers.at(i) is the number of names.at(i).
    struct Numbered {
        QList<qint32> numbers;
        PresetNames names;
    };

    // The catalogue entries as the store holds them now, or nothing when they cannot be read.
    // Kept between changes and read again only when something else has written the store
    // since (its generation moved on); inside a batch, what the batch sees.
    const Numbered* Current();
    // One read of the entries; nothing when the store could not be read.
    std::optional<Numbered> ReadCatalogue() const;
    void Forget(const QList<qint32>& numbers);
    QString RecordSection(const QString& name) const;
    void UpdateButtons();
    // Removes every stored entry of that name (catalogue key and the record's own values, not
    // the presets nested below it); the numbers it had, empty when there was none.
    QList<qint32> DeleteStored(const QString& name, const Numbered& catalogue);
    // DelPreset; false when the deletion could not be written.
    bool DeleteSelected();
    void RemoveFromBox(const QString& name);
    bool WriteRecord(const QString& section);
    void ReadRecord(const QString& section);
    // Why the store refused, for the end of a message; empty when it did not say.
    QString Reason() const;

    SettingsStore& store_;
    PresetHost& host_;
    QString currentSection_;
    std::optional<Numbered> catalogue_;
    std::optional<quint64> seen_;  // the store's generation when catalogue_ was read
};

}  // namespace presets
