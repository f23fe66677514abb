#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "preset_names.h"

namespace presets {

// What a stored input holds and how its value reads: Check and Option 1 (marked) or 0,
// Slider its value, Combo its list index.
enum class InputKind { Check, Option, Slider, Combo };

// One input a preset stores. The position is its place in the window's control list and names
// its key, "C" + position, in every stored preset: it never changes.
struct StoredInput {
    int position = 0;
    InputKind kind = InputKind::Check;
    int choices = 0;  // Combo: how many list entries it offers (valid indexes 0 .. choices - 1)

    bool operator==(const StoredInput&) const = default;
};

// The window as the preset catalogue sees it: its stored inputs, its preset box with the save
// and delete buttons, and its message boxes.
class PresetHost {
public:
    virtual ~PresetHost() = default;

    // The stored inputs in control-list order.
    virtual QList<StoredInput> StoredInputs() const = 0;
    virtual int InputValue(int position) const = 0;
    // As the user would set it: an option set to 1 switches the sex; setting the marked option
    // to 0 is refused (one of the two is always marked).
    virtual void SetInputValue(int position, int value) = 0;
    // The value captions and the pressures, from the sliders' present values.
    virtual void RefreshCaptions() = 0;

    // The preset box: its entries, the text it shows, the selected entry (-1 for none). Adding
    // keeps the text and the selection; removing keeps the text.
    virtual void AddPresetEntry(const QString& name) = 0;
    virtual void AddPresetEntries(const PresetNames& names) = 0;  // in one change of the list
    virtual void RemovePresetEntry(int index) = 0;
    // The first entry that is exactly name, or whose text in upper case is upperName; -1 if none.
    virtual int IndexOfPreset(const QString& name) const = 0;
    virtual int IndexOfPresetUpper(const QString& upperName) const = 0;
    virtual QString PresetText() const = 0;
    virtual int SelectedPreset() const = 0;
    // Selects the entry and shows its text, without reporting the selection back.
    virtual void SelectPreset(int index) = 0;
    virtual void SetSaveEnabled(bool enabled) = 0;
    virtual void SetDeleteEnabled(bool enabled) = 0;

    virtual void ShowInformation(const QString& text) = 0;
    virtual bool AskYesNo(const QString& text) = 0;  // true unless the answer is No
    virtual void ShowError(const QString& text) = 0;
};

}  // namespace presets
