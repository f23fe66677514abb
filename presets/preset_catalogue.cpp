/*
 * Keeps named sets of the window's input values in a settings store and moves them between the
 * store and the window. Choosing or typing a known name reads its record into the inputs; saving
 * writes the inputs, the catalogue entry and the last number used as one batch. The catalogue is
 * also held in memory, compared with the store before a save or delete, and brought in line with a
 * change only after its batch has committed. One pair of functions converts input values to and
 * from text, so both must change together.
 */
#include "preset_catalogue.h"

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

PresetCatalogue::PresetCatalogue(SettingsStore& store, PresetHost& host)
    : store_(store), host_(host) {}

PresetCatalogue::Numbered PresetCatalogue::ReadCatalogue() const {
    // The keys that exist, not 1 .. LastIndex: that number may be damaged or huge.
    const QStringList keys = store_.ChildKeys(kSettingsAppName, kPresetsSection);
    // Sorted as (number, position of the key) first: integers move faster than names, and equal
    // numbers keep the store's order.
    QList<std::pair<qint32, qsizetype>> order;
    order.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (const auto n = CatalogueKeyNumber(keys.at(i))) order.append({*n, i});
    }
    // Keys numbered 3, 1, 3 give (3,0), (1,1), (3,2) and sort to (1,1), (3,0), (3,2).
    std::sort(order.begin(), order.end());
    Numbered entries;
    entries.reserve(order.size());
    for (const auto& [number, i] : order)
        entries.append(
            {number, store_.GetSetting(kSettingsAppName, kPresetsSection, keys.at(i), {})});
    return entries;
}

// The reference points into catalogue_, so it must not be used after a reset or a new read.
const PresetCatalogue::Numbered& PresetCatalogue::Catalogue() {
    if (!catalogue_) catalogue_ = ReadCatalogue();
    return *catalogue_;
}

bool PresetCatalogue::StoreAgrees(const QString& name, std::optional<qint32> newNumber) const {
    // With nothing kept, nothing can be stale: the next Catalogue() call reads the store.
    if (!catalogue_) return true;
    for (const auto& [number, stored] : *catalogue_) {
        if (stored != name) continue;
        if (store_.GetSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number), {}) != name)
            return false;
        break;
    }
    if (newNumber) {
        // Absent only when neither default comes back as a value.
        const QString key = CatalogueKey(*newNumber);
        // A stored empty text passes the first test but comes back empty instead of "-" in the
        // second, so its key still counts as taken.
        if (!store_.GetSetting(kSettingsAppName, kPresetsSection, key, {}).isEmpty() ||
            store_.GetSetting(kSettingsAppName, kPresetsSection, key, QStringLiteral("-"))
                .isEmpty())
            return false;
    }
    return true;
}

void PresetCatalogue::Forget(qint32 number) {
    if (!catalogue_) return;
    catalogue_->removeIf([number](const auto& entry) { return entry.first == number; });
}

QString PresetCatalogue::RecordSection(const QString& name) const {
    return kPresetsSection + u'\\' + name;
}

void PresetCatalogue::LoadPresets() {
    catalogue_ = ReadCatalogue();
    QStringList names;
    for (const auto& [number, name] : *catalogue_) {
        // Entries with an empty name stay in catalogue_, because their numbers are taken, but are
        // not offered in the box.
        if (!name.isEmpty()) names << name;
    }
    host_.AddPresetEntries(names);
    UpdateButtons();
}

// Save and delete exclude each other: a selected entry can be deleted, typed text that selects
// nothing can be saved, and blank text without a selection allows neither.
void PresetCatalogue::UpdateButtons() {
    const bool selected = host_.SelectedPreset() != -1;
    host_.SetSaveEnabled(!selected && !host_.PresetText().trimmed().isEmpty());
    host_.SetDeleteEnabled(selected);
}

void PresetCatalogue::Combo2_Change() {
    // Typing "anna" selects "Anna" and puts that spelling in the box, from which Combo2_Click then
    // builds the record's section.
    if (const int match = host_.IndexOfPresetUpper(host_.PresetText().toUpper()); match >= 0) {
        host_.SelectPreset(match);
        Combo2_Click();  // a selection by code loads the preset as the user's does
    }
    UpdateButtons();
}

void PresetCatalogue::Combo2_Click() {
    UpdateButtons();
    currentSection_ = RecordSection(host_.PresetText());
    ReadRecord(currentSection_);
    host_.RefreshCaptions();
}

// The present value serves as the default, so an input with no stored value keeps what it shows,
// as does one whose stored text is invalid.
void PresetCatalogue::ReadRecord(const QString& section) {
    for (const StoredInput& input : host_.StoredInputs()) {
        // Read inside the loop, since marking one option unmarks the other and so changes a later
        // input's value.
        const int present = host_.InputValue(input.position);
        const QString text = store_.GetSetting(
            kSettingsAppName, section, ControlKey(input.position), StoredText(input, present));
        if (const auto value = StoredValue(input, text))
            host_.SetInputValue(input.position, *value);
    }
}

bool PresetCatalogue::WriteRecord(const QString& section) {
    bool ok = true;
    for (const StoredInput& input : host_.StoredInputs()) {
        // The call stands before "&& ok" so that one failed write does not skip the remaining
        // ones.
        ok = store_.SaveSetting(kSettingsAppName, section, ControlKey(input.position),
                                StoredText(input, host_.InputValue(input.position))) &&
             ok;
    }
    return ok;
}

// Both callers open a SettingsBatch first, so that the entry and its values go together. Only the
// first entry with that name is removed.
std::optional<qint32> PresetCatalogue::DeleteStored(const QString& name,
                                                    const Numbered& catalogue) {
    for (const auto& [number, stored] : catalogue) {
        if (stored != name) continue;
        store_.DeleteSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number));
        // Only the record's own values: a preset named "A\B" lives in a section below "A".
        const QString section = RecordSection(name);
        for (const QString& key : store_.ChildKeys(kSettingsAppName, section))
            store_.DeleteSetting(kSettingsAppName, section, key);
        return number;
    }
    return std::nullopt;
}

void PresetCatalogue::Command2_Click() {
    const QString name = host_.PresetText();
    if (name.trimmed().isEmpty()) return;
    const int existing = host_.IndexOfPreset(name);

    std::optional<qint32> next;
    // The first pass starts from the kept entries; if the store disagrees, they are dropped and
    // the second pass picks a number from a fresh read. There is no third pass.
    for (int pass = 0; pass < 2; ++pass) {
        QList<qint32> used;
        used.reserve(Catalogue().size());
        for (const auto& entry : Catalogue()) used.append(entry.first);
        next = NextPresetNumber(
            store_.GetSetting(kSettingsAppName, kPresetsSection, kLastIndex, QStringLiteral("0")),
            used);
        if (!next || StoreAgrees(name, next)) break;
        catalogue_.reset();
    }
    if (!next) {
        host_.ShowError(QStringLiteral("Не удалось сохранить установки '") + name +
                        QStringLiteral("': закончились номера для новых сохранений."));
        return;
    }
    const qint32 number = *next;
    const QString section = RecordSection(name);

    SettingsBatch batch(store_, kSettingsAppName);
    std::optional<qint32> replaced;
    // Must come before the writes: old and new values share one section, and deleting afterwards
    // would wipe what was just saved.
    if (existing >= 0) replaced = DeleteStored(name, Catalogue());
    bool ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number), name);
    ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, kLastIndex,
                            QString::number(number)) &&
         ok;
    ok = WriteRecord(section) && ok;
    // Commit is tried only if every write succeeded, and its own result then decides.
    ok = ok ? batch.Commit() : (batch.Abort(), false);
    if (!ok) {
        host_.ShowError(QStringLiteral("Не удалось сохранить установки '") + name +
                        QStringLiteral("'. Проверьте, что на диске есть место и папка настроек "
                                       "доступна для записи."));
        return;
    }

    if (replaced) Forget(*replaced);
    // Empty here when the second pass also disagreed and no old entry was replaced; the next use
    // then reads the store. Otherwise the entry goes in by number: 3 lands between 1 and 5.
    if (catalogue_) {
        const auto at =
            std::lower_bound(catalogue_->begin(), catalogue_->end(), number,
                             [](const auto& entry, qint32 n) { return entry.first < n; });
        catalogue_->insert(at, {number, name});
    }
    currentSection_ = section;
    if (existing < 0) host_.AddPresetEntry(name);
    host_.ShowInformation(QStringLiteral("Установки '") + name + QStringLiteral("' сохранены."));
}

bool PresetCatalogue::DeleteSelected() {
    const QString name = host_.PresetText();
    // A deletion takes no new number, so only the entry of that name is compared.
    if (!StoreAgrees(name, std::nullopt)) catalogue_.reset();
    SettingsBatch batch(store_, kSettingsAppName);
    const auto number = DeleteStored(name, Catalogue());
    if (!number) return true;  // nothing stored under that name
    if (!batch.Commit()) {
        host_.ShowError(QStringLiteral("Не удалось удалить сохранение '") + name +
                        QStringLiteral("'. Проверьте, что папка настроек доступна для записи."));
        return false;
    }
    // Done only after the commit, so a failed deletion leaves the kept entries and the box
    // unchanged.
    Forget(*number);
    if (host_.SelectedPreset() >= 0) host_.RemovePresetEntry(host_.SelectedPreset());
    return true;
}

void PresetCatalogue::DelPreset() { DeleteSelected(); }

void PresetCatalogue::Command3_Click() {
    const QString name = host_.PresetText();
    if (!host_.AskYesNo(QStringLiteral("Вы действительно хотите удалить сохранение '") + name +
                        QStringLiteral("'?")))
        return;
    if (!DeleteSelected()) return;  // keep the selection and the inputs as they are
    // The box still shows the deleted name. If no entry matches it, this enables saving again; a
    // remaining entry that differs only in case is selected and loaded.
    Combo2_Change();
}

}  // namespace presets
