#pragma once

// Stores with many presets, written through the program's own store and catalogue: one real
// save makes the first record, and the others repeat its values under new names and numbers.
#include <QComboBox>
#include <QString>
#include <memory>

#include "command.h"
#include "form1.h"
#include "preset_box.h"
#include "preset_values.h"
#include "presets.h"
#include "prompter.h"
#include "sqlite_store.h"

namespace bench {

using PresetBox = ui::PresetBox;

// The store the program reads, in configDir.
inline std::unique_ptr<presets::SettingsStore> OpenStore(const QString& configDir) {
    return std::make_unique<presets::SqliteStore>(configDir);
}

// Answers every question with Yes and remembers whether an error was shown.
class QuietPrompter : public ui::Prompter {
public:
    explicit QuietPrompter(bool* errorShown) : errorShown_(errorShown) {}
    void Information(QWidget*, const QString&) override {}
    bool AskYesNo(QWidget*, const QString&) override { return true; }
    void Error(QWidget*, const QString&) override { *errorShown_ = true; }

private:
    bool* errorShown_;
};

inline QString PresetName(int n) { return QStringLiteral("Набор %1").arg(n); }

inline PresetBox* PresetBoxOf(ui::Form1& form) {
    return form.findChild<PresetBox*>(QStringLiteral("Combo2"));
}

inline controls::Command* ButtonOf(ui::Form1& form, const char* name) {
    return form.findChild<controls::Command*>(QString::fromLatin1(name));
}

// Saves the window's inputs under name, as the save button does.
inline void SaveAs(ui::Form1& form, const QString& name) {
    PresetBoxOf(form)->setText(name);
    emit ButtonOf(form, "Command2")->Click();
}

// Fills an empty store with count presets; open() opens it afresh. false on any failure.
template <typename Open>
inline bool FillStoreWith(Open open, int count) {
    using presets::kPresetsSection;
    using presets::kSettingsAppName;
    bool error = false;
    {
        ui::Form1 form(open());
        form.setPrompter(std::make_unique<QuietPrompter>(&error));
        if (count > 0) SaveAs(form, PresetName(1));
    }
    if (error || count <= 1) return !error;

    const std::unique_ptr<presets::SettingsStore> owned = open();
    presets::SettingsStore& store = *owned;
    const QString first = kPresetsSection + u'\\' + PresetName(1);
    const QStringList keys = store.ChildKeys(kSettingsAppName, first);
    QStringList values;
    for (const QString& key : keys) values << store.GetSetting(kSettingsAppName, first, key, {});
    if (keys.isEmpty()) return false;

    presets::SettingsBatch batch(store, kSettingsAppName);
    bool ok = true;
    for (int n = 2; n <= count; ++n) {
        const QString name = PresetName(n);
        const QString section = kPresetsSection + u'\\' + name;
        ok = store.SaveSetting(kSettingsAppName, kPresetsSection, presets::CatalogueKey(n), name) &&
             ok;
        for (qsizetype i = 0; i < keys.size(); ++i)
            ok = store.SaveSetting(kSettingsAppName, section, keys[i], values[i]) && ok;
    }
    ok = store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                           QString::number(count)) &&
         ok;
    return ok && batch.Commit();
}

// Fills the empty store in configDir with count presets. false on any failure.
inline bool FillStore(const QString& configDir, int count) {
    return FillStoreWith([&configDir] { return OpenStore(configDir); }, count);
}

}  // namespace bench
