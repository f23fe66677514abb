#pragma once

// The main window as its preset handlers drive the catalogue, for the catalogue, model,
// crash-safety and bad-store tests and the catalogue fuzzer: the same stored inputs at the same
// positions (so the same "C" + position keys), the exclusive sex pair, a preset box that behaves
// as the real one does (typing clears the selection, selecting an entry shows its text), and the
// handlers as the window has them, turning each outcome into the same message and button
// states. The messages are kept as short English notes: what the window says in Russian is
// the main window's tests' to check.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>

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

class FakeHost {
public:
    explicit FakeHost(presets::SettingsStore& store) : catalogue(store, Inputs_()) {
        box.change = [this] { Combo2_Change(); };
        box.click = [this] { Combo2_Click(); };
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    Inputs Get() const { return in; }
    void Set(const Inputs& inputs) { in = inputs; }

    // The window's handlers, as Form1 has them.
    void LoadPresets() {
        box.entries.append(catalogue.List().toList());
        UpdateButtons();
    }
    void Combo2_Change() {
        if (const int match = IndexOfUpper(box.text.toUpper()); match >= 0) {
            box.Select(match);
            Combo2_Click();
        }
        UpdateButtons();
    }
    void Combo2_Click() {
        UpdateButtons();
        const QString name = box.text;
        current = name;
        const presets::LoadOutcome loaded = catalogue.Load(name);
        if (!loaded.loaded) {
            errors.append(QStringLiteral("load failed '") + name + QStringLiteral("': ") +
                          presets::FailureReason(loaded.failure));
        } else {
            for (const presets::InputValue& v : loaded.values) SetInputValue(v.position, v.value);
        }
        RefreshCaptions();
    }
    void Command2_Click() {
        const QString name = box.text;
        if (name.trimmed().isEmpty()) return;
        const bool listed = box.entries.contains(name);
        presets::InputValues values;
        for (const presets::StoredInput& input : catalogue.Inputs())
            values.append({input.position, InputValue(input.position)});
        const presets::SaveOutcome saved = catalogue.Save(name, values);
        outcomes.append(saved.kind);
        if (saved.kind == presets::SaveOutcome::Kind::Refused) {
            if (saved.refusal == presets::SaveOutcome::Refusal::OutOfNumbers)
                errors.append(QStringLiteral("save failed '") + name +
                              QStringLiteral("': out of numbers"));
            return;
        }
        if (saved.kind == presets::SaveOutcome::Kind::StoreFailed) {
            errors.append(Failed(QStringLiteral("save failed '"), name, saved.failure));
            return;
        }
        current = name;
        if (!listed) box.entries.append(name);
        information.append(QStringLiteral("saved '") + name + u'\'');
    }
    void Command3_Click() {
        const QString name = box.text;
        questions.append(QStringLiteral("delete '") + name + QStringLiteral("'?"));
        if (!answerYes) return;
        const presets::DeleteOutcome deleted = catalogue.Delete(name);
        if (!deleted.Done()) {
            errors.append(Failed(QStringLiteral("delete failed '"), name, deleted.failure));
            return;
        }
        for (qsizetype i = box.entries.indexOf(name); i >= 0; i = box.entries.indexOf(name))
            RemoveEntry(int(i));
        Combo2_Change();
    }
    // The record of the preset last loaded or saved.
    QString CurrentPresetSection() const {
        return current.isNull() ? QString() : presets::PresetCatalogue::RecordSection(current);
    }

    int InputValue(int position) const {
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
    void SetInputValue(int position, int value) {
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

    Inputs in;
    FakeBox box;
    bool saveEnabled = false;
    bool deleteEnabled = false;

    int refreshes = 0;
    QList<QList<int>> refreshed;  // the slider values at each refresh
    // "saved 'name'"; "delete 'name'?"; "save failed 'name'", with ": reason" when the store
    // gave one worth telling, or "delete failed …", "load failed …".
    QStringList information, questions, errors, sexSwitches;
    QList<presets::SaveOutcome::Kind> outcomes;  // of every save that reached the catalogue
    bool answerYes = true;
    mutable int unknownPositions = 0;  // reads or writes of a position that holds no input
    QString current;
    presets::PresetCatalogue catalogue;

private:
    static QList<presets::StoredInput> Inputs_() {
        QList<presets::StoredInput> inputs;
        inputs.append({kHealthPosition, presets::InputKind::Combo, 4});
        for (int i = 26; i >= 0; --i)
            inputs.append({CheckPosition(i), presets::InputKind::Check, 0});
        for (std::size_t s : {4u, 5u, 6u, 7u})
            inputs.append({kSliderPosition[s], presets::InputKind::Slider, 0});
        inputs.append({kFemalePosition, presets::InputKind::Option, 0});
        inputs.append({kMalePosition, presets::InputKind::Option, 0});
        for (std::size_t s : {2u, 3u})
            inputs.append({kSliderPosition[s], presets::InputKind::Slider, 0});
        return inputs;
    }
    static QString Failed(const QString& start, const QString& name,
                          const presets::StoreFailure& failure) {
        return start + name + u'\'' +
               (presets::SaysWhy(failure) ? QStringLiteral(": ") + presets::FailureReason(failure)
                                          : QString());
    }
    int IndexOfUpper(const QString& upperName) const {
        for (qsizetype i = 0; i < box.entries.size(); ++i)
            if (box.entries.at(i).toUpper() == upperName) return int(i);
        return -1;
    }
    void RemoveEntry(int index) {
        box.entries.removeAt(index);
        if (index == box.selected)
            box.selected = -1;
        else if (index < box.selected)
            --box.selected;
    }
    void UpdateButtons() {
        const bool selected = box.selected != -1;
        saveEnabled = !selected && !box.text.trimmed().isEmpty();
        deleteEnabled = selected;
    }
    void RefreshCaptions() {
        ++refreshes;
        QList<int> values;
        for (std::size_t s = 2; s <= 7; ++s) values.append(in.slider[s]);
        refreshed.append(values);
    }
};

// One run of the program on a configuration directory: store, form and catalogue, wired as
// the main window wires them, with the presets listed.
struct Run {
    explicit Run(const QString& configDir, const presets::StoreOptions& options = {})
        : store(configDir, options), form(store) {
        form.LoadPresets();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Type(const QString& text) { form.box.Type(text); }
    QStringList Entries() const { return form.box.entries; }
    bool SaveEnabled() const { return form.saveEnabled; }
    bool DeleteEnabled() const { return form.deleteEnabled; }

    presets::SqliteStore store;
    FakeHost form;
};

}  // namespace presets_testing
