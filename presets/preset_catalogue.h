#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "preset_names.h"
#include "presets.h"
#include "settings_store.h"
#include "store_failure.h"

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

// The value of the input at a position, as its kind reads it.
struct InputValue {
    int position = 0;
    int value = 0;

    bool operator==(const InputValue&) const = default;
};
using InputValues = QList<InputValue>;

// What loading a preset gave: the stored values to set, in the catalogue's input order (an
// input the record holds no usable value for is left out), or why the store could not say.
struct LoadOutcome {
    bool loaded = false;
    InputValues values;
    StoreFailure failure;  // when not loaded
};

struct SaveOutcome {
    enum class Kind {
        Saved,     // a new name
        Replaced,  // the name was stored before, in this session or by anyone else
        Refused,   // nothing written; see refusal
        StoreFailed,
    };
    enum class Refusal { None, BlankName, OutOfNumbers };
    Kind kind = Kind::StoreFailed;
    Refusal refusal = Refusal::None;
    StoreFailure failure;  // StoreFailed: what the store said, when it said anything

    bool Done() const { return kind == Kind::Saved || kind == Kind::Replaced; }
};

struct DeleteOutcome {
    enum class Kind {
        Deleted,
        AlreadyGone,  // not stored (another copy deleted it): nothing to write
        StoreFailed,
    };
    Kind kind = Kind::StoreFailed;
    StoreFailure failure;

    bool Done() const { return kind != Kind::StoreFailed; }
};

// The named presets: the catalogue section lists the names under "_" + n + "_" and each
// preset's section holds one value per stored input under "C" + its position: check boxes
// 1/0, option buttons True/False, sliders their value and the health list its index.
//
// It knows nothing of a window: it is given names and values and answers with outcomes; what
// the user is told of them, and how the preset box and buttons follow, is the window's.
//
// Another copy of the program, or another program, may write the same store at any moment:
// every save and delete is decided inside its own batch, on the catalogue as the batch sees
// it, so that a name is never listed twice, a save is never lost and a deleted preset never
// comes back, whatever happened in between. Each operation is one call of the store's, or one
// batch: one wait for another program's lock, however many statements it runs.
class PresetCatalogue {
public:
    PresetCatalogue(SettingsStore& store, QList<StoredInput> inputs);

    const QList<StoredInput>& Inputs() const { return inputs_; }

    // The names to list, each once, in the order they were first saved; none when the store
    // could not be read.
    PresetNames List();
    LoadOutcome Load(const QString& name);
    // Saves the inputs under the name; a name stored before is saved over, still listed once.
    // Values for positions that are not stored inputs are not written.
    SaveOutcome Save(const QString& name, const InputValues& values);
    // Removes every stored entry of the name (not the presets nested below it).
    DeleteOutcome Delete(const QString& name);

    // The section of a preset's record.
    static QString RecordSection(const QString& name);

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
    // Removes every stored entry of that name (catalogue key and the record's own values, not
    // the presets nested below it); the numbers it had, empty when there was none.
    QList<qint32> DeleteStored(const QString& name, const Numbered& catalogue);
    bool WriteRecord(const QString& section, const InputValues& values);
    StoreFailure Failure() const;

    SettingsStore& store_;
    QList<StoredInput> inputs_;
    std::optional<Numbered> catalogue_;
    std::optional<quint64> seen_;  // the store's generation when catalogue_ was read
};

}  // namespace presets
