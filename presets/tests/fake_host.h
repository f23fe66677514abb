#pragma once

// The main window as the preset catalogue sees it, for the catalogue, model, crash-safety and
// bad-store tests and the catalogue fuzzer: the same stored inputs at the same positions (so the
// same "C" + position keys), the exclusive sex pair, and a preset box that behaves as the real
// one does: typing clears the selection, selecting an entry shows its text.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>

#include "preset_catalogue.h"
#include "preset_host.h"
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

// The main window's positions of its stored inputs.
inline constexpr int kHealthPosition = 7;
inline constexpr int CheckPosition(int index) { return 34 - index; }
inline constexpr int kFemalePosition = 51;
inline constexpr int kMalePosition = 52;
inline constexpr std::array<int, 8> kSliderPosition{-1, -1, 53, 54, 37, 38, 39, 40};

// The stored text of every input key, as the catalogue writes it.
inline QList<std::pair<QString, QString>> StoredKeys(const Inputs& in) {
    QList<std::pair<QString, QString>> keys;
    keys.append({QStringLiteral("C%1").arg(kHealthPosition), QString::number(in.health)});
    for (int i = 0; i < 27; ++i)
        keys.append({QStringLiteral("C%1").arg(CheckPosition(i)),
                     in.checks[std::size_t(i)] ? QStringLiteral("1") : QStringLiteral("0")});
    for (std::size_t s = 2; s <= 7; ++s)
        keys.append({QStringLiteral("C%1").arg(kSliderPosition[s]), QString::number(in.slider[s])});
    keys.append({QStringLiteral("C%1").arg(kFemalePosition),
                 in.female ? QStringLiteral("True") : QStringLiteral("False")});
    keys.append({QStringLiteral("C%1").arg(kMalePosition),
                 in.female ? QStringLiteral("False") : QStringLiteral("True")});
    return keys;
}

// The preset box with the text edited by the user or set by code.
struct FakeBox {
    QStringList entries;
    QString text;
    int selected = -1;
    std::function<void()> change;  // the user edited the text
    std::function<void()> click;   // an entry became selected

    int ListCount() const { return int(entries.size()); }
    QString List(int index) const { return entries.value(index); }
    int ListIndex() const { return selected; }
    QString Text() const { return text; }
    void setText(const QString& t) { text = t; }  // by code: no Change
    // Selects the entry, shows its text and raises Click; -1 clears the selection only.
    void setListIndex(int index) {
        if (!Select(index)) return;
        if (click) click();
    }
    bool Select(int index) {
        if (index < 0) {
            selected = -1;
            return false;
        }
        if (index >= entries.size()) return false;
        selected = index;
        text = entries.at(index);
        return true;
    }
    // Replaces the text key by key, as the user types: every key is an edit, and a key typed
    // after an entry was selected on the way goes after that entry's own spelling.
    void Type(const QString& typed) {
        if (!text.isEmpty()) Edit(QString());
        for (const QChar c : typed) Edit(text + c);
    }

private:
    void Edit(const QString& t) {
        text = t;
        selected = -1;
        if (change) change();
    }
};

class FakeHost : public presets::PresetHost {
public:
    FakeHost() {
        inputs_.append({kHealthPosition, presets::InputKind::Combo, 4});
        for (int i = 26; i >= 0; --i)
            inputs_.append({CheckPosition(i), presets::InputKind::Check, 0});
        for (std::size_t s : {4u, 5u, 6u, 7u})
            inputs_.append({kSliderPosition[s], presets::InputKind::Slider, 0});
        inputs_.append({kFemalePosition, presets::InputKind::Option, 0});
        inputs_.append({kMalePosition, presets::InputKind::Option, 0});
        for (std::size_t s : {2u, 3u})
            inputs_.append({kSliderPosition[s], presets::InputKind::Slider, 0});
    }

    Inputs Get() const { return in; }
    void Set(const Inputs& inputs) { in = inputs; }

    QList<presets::StoredInput> StoredInputs() const override { return inputs_; }
    int InputValue(int position) const override {
        if (position == kHealthPosition) return in.health;
        if (position == kFemalePosition) return in.female ? 1 : 0;
        if (position == kMalePosition) return in.female ? 0 : 1;
        for (std::size_t s = 2; s <= 7; ++s)
            if (position == kSliderPosition[s]) return in.slider[s];
        for (int i = 0; i < 27; ++i)
            if (position == CheckPosition(i)) return in.checks[std::size_t(i)] ? 1 : 0;
        ++unknownPositions;
        return 0;
    }
    void SetInputValue(int position, int value) override {
        // One of the pair is always marked: clearing the marked one is refused.
        if (position == kFemalePosition || position == kMalePosition) {
            const bool female = position == kFemalePosition;
            if (value != 0 && in.female != female) {
                in.female = female;
                sexSwitches.append(female ? QStringLiteral("female") : QStringLiteral("male"));
            }
            return;
        }
        if (position == kHealthPosition) {
            in.health = value;
            return;
        }
        for (std::size_t s = 2; s <= 7; ++s) {
            if (position == kSliderPosition[s]) {
                in.slider[s] = value;
                return;
            }
        }
        for (int i = 0; i < 27; ++i) {
            if (position == CheckPosition(i)) {
                in.checks[std::size_t(i)] = value != 0;
                return;
            }
        }
        ++unknownPositions;
    }
    void RefreshCaptions() override {
        ++refreshes;
        QList<int> values;
        for (std::size_t s = 2; s <= 7; ++s) values.append(in.slider[s]);
        refreshed.append(values);
    }

    void AddPresetEntry(const QString& name) override { box.entries.append(name); }
    void AddPresetEntries(const presets::PresetNames& names) override {
        box.entries.append(names.toList());
    }
    int IndexOfPreset(const QString& name) const override { return int(box.entries.indexOf(name)); }
    int IndexOfPresetUpper(const QString& upperName) const override {
        for (qsizetype i = 0; i < box.entries.size(); ++i)
            if (box.entries.at(i).toUpper() == upperName) return int(i);
        return -1;
    }
    void RemovePresetEntry(int index) override {
        if (index < 0 || index >= box.entries.size()) return;
        box.entries.removeAt(index);
        if (index == box.selected)
            box.selected = -1;
        else if (index < box.selected)
            --box.selected;
    }
    QString PresetText() const override { return box.text; }
    int SelectedPreset() const override { return box.selected; }
    void SelectPreset(int index) override { box.Select(index); }
    void SetSaveEnabled(bool enabled) override { saveEnabled = enabled; }
    void SetDeleteEnabled(bool enabled) override { deleteEnabled = enabled; }

    void ShowInformation(const QString& text) override { information.append(text); }
    bool AskYesNo(const QString& text) override {
        questions.append(text);
        return answerYes;
    }
    void ShowError(const QString& text) override { errors.append(text); }

    Inputs in;
    FakeBox box;
    bool saveEnabled = false;
    bool deleteEnabled = false;

    int refreshes = 0;
    QList<QList<int>> refreshed;  // the slider values at each refresh
    QStringList information, questions, errors, sexSwitches;
    bool answerYes = true;
    mutable int unknownPositions = 0;  // reads or writes of a position that holds no input

private:
    QList<presets::StoredInput> inputs_;
};

// One run of the program on a configuration directory: store, form and catalogue, wired as
// the main window wires them, with the presets listed.
struct Run {
    explicit Run(const QString& configDir, const presets::StoreOptions& options = {})
        : store(configDir, options), catalogue(store, form) {
        form.box.change = [this] { catalogue.Combo2_Change(); };
        form.box.click = [this] { catalogue.Combo2_Click(); };
        catalogue.LoadPresets();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Type(const QString& text) { form.box.Type(text); }
    QStringList Entries() const { return form.box.entries; }
    bool SaveEnabled() const { return form.saveEnabled; }
    bool DeleteEnabled() const { return form.deleteEnabled; }

    presets::SqliteStore store;
    FakeHost form;
    presets::PresetCatalogue catalogue;
};

}  // namespace presets_testing
