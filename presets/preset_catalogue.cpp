#include "preset_catalogue.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>

#include "preset_values.h"

namespace presets {

namespace {

const QString kLastIndex = QStringLiteral("LastIndex");

QString ControlKey(int position) { return u'C' + QString::number(position); }

// The input's present value as it is stored.
QString StoredText(const StoredInput& input, int value) {
    switch (input.kind) {
        case InputKind::Check:
            return value != 0 ? QStringLiteral("1") : QStringLiteral("0");
        case InputKind::Option:
            return StoredBoolText(value != 0);
        case InputKind::Slider:
        case InputKind::Combo:
            return QString::number(value);
    }
    return QString();
}

// The value a stored text gives the input; none when it is not a value the input can take.
std::optional<int> StoredValue(const StoredInput& input, const QString& text) {
    switch (input.kind) {
        case InputKind::Check:
            if (const auto v = ParseStoredInt(text); v && (*v == 0 || *v == 1)) return *v;
            break;
        case InputKind::Option:
            if (const auto v = ParseStoredBool(text)) return *v ? 1 : 0;
            break;
        case InputKind::Slider:
            return ParseStoredInt(text);
        case InputKind::Combo:
            // With 4 choices, indexes 0 to 3 pass and 4 is refused, which leaves the input as it
            // was.
            if (const auto v = ParseStoredInt(text); v && *v >= 0 && *v < input.choices) return *v;
            break;
    }
    return std::nullopt;
}

}  // namespace

PresetCatalogue::PresetCatalogue(SettingsStore& store, QList<StoredInput> inputs)
    : store_(store), inputs_(std::move(inputs)) {}

std::optional<PresetCatalogue::Numbered> PresetCatalogue::ReadCatalogue() const {
    // The keys that exist, not 1 .. LastIndex: that number may be damaged or huge.
    PresetNames stored;
    // Sorted as (number, position of the key) first: integers move faster than names, and equal
    // numbers keep the store's order.
    QList<std::pair<qint32, qsizetype>> order;
    const bool read = store_.VisitChildValues(kSettingsAppName, kPresetsSection,
                                              [&](QStringView key, QStringView value) {
                                                  if (const auto n = CatalogueKeyNumber(key)) {
                                                      order.append({*n, stored.size()});
                                                      stored.append(value);
                                                  }
                                              });
    if (!read || store_.LastFailure(kSettingsAppName)) return std::nullopt;
    std::sort(order.begin(), order.end());
    Numbered entries;
    entries.numbers.reserve(order.size());
    entries.names.reserve(order.size(), stored.characters());
    for (const auto& [number, i] : order) {
        entries.numbers.append(number);
        entries.names.append(stored.at(i));
    }
    return entries;
}

const PresetCatalogue::Numbered* PresetCatalogue::Current() {
    // The generation first: a change landing between the two reads then shows as a newer
    // generation next time, never as entries older than the generation kept with them.
    const std::optional<quint64> generation = store_.Generation(kSettingsAppName);
    if (catalogue_ && generation && generation == seen_) return &*catalogue_;
    catalogue_ = ReadCatalogue();
    seen_ = catalogue_ ? generation : std::nullopt;
    return catalogue_ ? &*catalogue_ : nullptr;
}

void PresetCatalogue::Forget(const QList<qint32>& numbers) {
    if (!catalogue_) return;
    for (qsizetype i = catalogue_->numbers.size() - 1; i >= 0; --i) {
        if (!numbers.contains(catalogue_->numbers.at(i))) continue;
        catalogue_->numbers.removeAt(i);
        catalogue_->names.removeAt(i);
    }
}

QString PresetCatalogue::RecordSection(const QString& name) {
    return kPresetsSection + u'\\' + name;
}

StoreFailure PresetCatalogue::Failure() const { return store_.LastFailure(kSettingsAppName); }

PresetNames PresetCatalogue::List() {
    catalogue_.reset();
    PresetNames names;
    if (const Numbered* entries = Current()) {
        // A name that earlier versions stored twice is still one preset: listed once.
        QSet<QStringView> listed;
        listed.reserve(entries->names.size());
        bool asStored = true;
        for (qsizetype i = 0; i < entries->names.size(); ++i) {
            const QStringView name = entries->names.at(i);
            const bool listable = !name.isEmpty() && !listed.contains(name);
            if (listable) listed.insert(name);
            if (listable == asStored) continue;
            if (asStored) {
                // The first name left out: the ones before it are listed as they are stored.
                asStored = false;
                names.reserve(entries->names.size(), entries->names.characters());
                for (qsizetype j = 0; j < i; ++j) names.append(entries->names.at(j));
            } else {
                names.append(name);
            }
        }
        // Usually every stored name is listed: the list then shares the catalogue's memory.
        if (asStored) names = entries->names;
    }
    // The pages the listing read are not needed again soon: a session mostly reads one preset.
    store_.ReleaseMemory(kSettingsAppName);
    return names;
}

LoadOutcome PresetCatalogue::Load(const QString& name) {
    LoadOutcome outcome;
    // The whole record in one read: a save by another copy cannot land half-way through it.
    const SettingsStore::KeyValues stored =
        store_.ChildValues(kSettingsAppName, RecordSection(name));
    if (const StoreFailure failure = Failure()) {
        outcome.failure = failure;
        return outcome;
    }
    QHash<QString, QString> values;
    values.reserve(stored.size());
    for (const auto& [key, value] : stored) values.insert(key, value);
    outcome.loaded = true;
    for (const StoredInput& input : inputs_) {
        const auto text = values.constFind(ControlKey(input.position));
        if (text == values.cend()) continue;  // the input keeps what it shows
        if (const auto value = StoredValue(input, *text))
            outcome.values.append({input.position, *value});
    }
    return outcome;
}

bool PresetCatalogue::WriteRecord(const QString& section, const InputValues& values) {
    bool ok = true;
    for (const StoredInput& input : inputs_) {
        const auto given = std::find_if(values.cbegin(), values.cend(), [&](const InputValue& v) {
            return v.position == input.position;
        });
        if (given == values.cend()) continue;
        ok = store_.SaveSetting(kSettingsAppName, section, ControlKey(input.position),
                                StoredText(input, given->value)) &&
             ok;
    }
    return ok;
}

QList<qint32> PresetCatalogue::DeleteStored(const QString& name, const Numbered& catalogue) {
    QList<qint32> numbers;
    for (qsizetype i = 0; i < catalogue.names.size(); ++i) {
        if (catalogue.names.at(i) != name) continue;
        const qint32 number = catalogue.numbers.at(i);
        store_.DeleteSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number));
        numbers.append(number);
    }
    if (numbers.isEmpty()) return numbers;
    // Only the record's own values: a preset named "A\\B" lives in a section below "A".
    const QString section = RecordSection(name);
    for (const QString& key : store_.ChildKeys(kSettingsAppName, section))
        store_.DeleteSetting(kSettingsAppName, section, key);
    return numbers;
}

SaveOutcome PresetCatalogue::Save(const QString& name, const InputValues& values) {
    SaveOutcome outcome;
    if (name.trimmed().isEmpty()) {
        outcome.kind = SaveOutcome::Kind::Refused;
        outcome.refusal = SaveOutcome::Refusal::BlankName;
        return outcome;
    }
    const auto failed = [&] {
        outcome.kind = SaveOutcome::Kind::StoreFailed;
        outcome.failure = Failure();
        return outcome;
    };

    // Everything the save depends on is read inside its batch, which holds off every other
    // writer: the numbers in use, LastIndex, whether the name is stored already.
    SettingsBatch batch(store_, kSettingsAppName);
    const Numbered* entries = batch.Began() ? Current() : nullptr;
    if (!entries) return failed();
    const std::optional<qint32> next = NextPresetNumber(
        store_.GetSetting(kSettingsAppName, kPresetsSection, kLastIndex, QStringLiteral("0")),
        entries->numbers);
    if (Failure()) return failed();
    if (!next) {
        outcome.kind = SaveOutcome::Kind::Refused;
        outcome.refusal = SaveOutcome::Refusal::OutOfNumbers;
        return outcome;
    }
    const qint32 number = *next;

    // Saved before under that name, in this window or by anyone else: replaced, so that the
    // name stays listed once.
    const QList<qint32> replaced = DeleteStored(name, *entries);
    bool ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number), name);
    ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, kLastIndex,
                            QString::number(number)) &&
         ok;
    ok = WriteRecord(RecordSection(name), values) && ok;
    ok = ok ? batch.Commit() : (batch.Abort(), false);
    if (!ok) {
        catalogue_.reset();
        return failed();
    }

    Forget(replaced);
    if (catalogue_) {
        const qsizetype at =
            std::lower_bound(catalogue_->numbers.cbegin(), catalogue_->numbers.cend(), number) -
            catalogue_->numbers.cbegin();
        catalogue_->numbers.insert(at, number);
        catalogue_->names.insert(at, name);
    }
    outcome.kind = replaced.isEmpty() ? SaveOutcome::Kind::Saved : SaveOutcome::Kind::Replaced;
    return outcome;
}

DeleteOutcome PresetCatalogue::Delete(const QString& name) {
    DeleteOutcome outcome;
    SettingsBatch batch(store_, kSettingsAppName);
    const Numbered* entries = batch.Began() ? Current() : nullptr;
    if (!entries) {
        outcome.failure = Failure();
        return outcome;
    }
    const QList<qint32> numbers = DeleteStored(name, *entries);
    if (!numbers.isEmpty() && !batch.Commit()) {
        catalogue_.reset();
        outcome.failure = Failure();
        return outcome;
    }
    Forget(numbers);
    outcome.kind =
        numbers.isEmpty() ? DeleteOutcome::Kind::AlreadyGone : DeleteOutcome::Kind::Deleted;
    return outcome;
}

}  // namespace presets
