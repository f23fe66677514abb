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
            if (const auto v = ParseStoredInt(text); v && *v >= 0 && *v < input.choices) return *v;
            break;
    }
    return std::nullopt;
}

}  // namespace

PresetCatalogue::PresetCatalogue(SettingsStore& store, PresetHost& host)
    : store_(store), host_(host) {}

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

QString PresetCatalogue::RecordSection(const QString& name) const {
    return kPresetsSection + u'\\' + name;
}

QString PresetCatalogue::Reason() const {
    return FailureReason(store_.LastFailure(kSettingsAppName));
}

void PresetCatalogue::LoadPresets() {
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
    host_.AddPresetEntries(names);
    // The pages the listing read are not needed again soon: a session mostly reads one preset.
    store_.ReleaseMemory(kSettingsAppName);
    UpdateButtons();
}

void PresetCatalogue::UpdateButtons() {
    const bool selected = host_.SelectedPreset() != -1;
    host_.SetSaveEnabled(!selected && !host_.PresetText().trimmed().isEmpty());
    host_.SetDeleteEnabled(selected);
}

void PresetCatalogue::Combo2_Change() {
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

void PresetCatalogue::ReadRecord(const QString& section) {
    // The whole record in one read: a save by another copy cannot land half-way through it.
    const SettingsStore::KeyValues stored = store_.ChildValues(kSettingsAppName, section);
    if (store_.LastFailure(kSettingsAppName)) {
        host_.ShowError(QStringLiteral("Не удалось загрузить установки '") +
                        section.mid(kPresetsSection.size() + 1) + QStringLiteral("': ") + Reason() +
                        u'.');
        return;
    }
    QHash<QString, QString> values;
    values.reserve(stored.size());
    for (const auto& [key, value] : stored) values.insert(key, value);
    for (const StoredInput& input : host_.StoredInputs()) {
        const int present = host_.InputValue(input.position);
        const QString text = values.value(ControlKey(input.position), StoredText(input, present));
        if (const auto value = StoredValue(input, text))
            host_.SetInputValue(input.position, *value);
    }
}

bool PresetCatalogue::WriteRecord(const QString& section) {
    bool ok = true;
    for (const StoredInput& input : host_.StoredInputs()) {
        ok = store_.SaveSetting(kSettingsAppName, section, ControlKey(input.position),
                                StoredText(input, host_.InputValue(input.position))) &&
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

void PresetCatalogue::RemoveFromBox(const QString& name) {
    for (int i = host_.IndexOfPreset(name); i >= 0; i = host_.IndexOfPreset(name))
        host_.RemovePresetEntry(i);
}

void PresetCatalogue::Command2_Click() {
    const QString name = host_.PresetText();
    if (name.trimmed().isEmpty()) return;
    const int existing = host_.IndexOfPreset(name);
    const auto failed = [&] {
        const StoreFailure failure = store_.LastFailure(kSettingsAppName);
        host_.ShowError(
            QStringLiteral("Не удалось сохранить установки '") + name +
            (SaysWhy(failure)
                 ? QStringLiteral("': ") + FailureReason(failure) + u'.'
                 : QStringLiteral("'. Проверьте, что на диске есть место и папка настроек "
                                  "доступна для записи.")));
    };

    // Everything the save depends on is read inside its batch, which holds off every other
    // writer: the numbers in use, LastIndex, whether the name is stored already.
    SettingsBatch batch(store_, kSettingsAppName);
    const Numbered* entries = batch.Began() ? Current() : nullptr;
    if (!entries) return failed();
    const std::optional<qint32> next = NextPresetNumber(
        store_.GetSetting(kSettingsAppName, kPresetsSection, kLastIndex, QStringLiteral("0")),
        entries->numbers);
    if (store_.LastFailure(kSettingsAppName)) return failed();
    if (!next) {
        host_.ShowError(QStringLiteral("Не удалось сохранить установки '") + name +
                        QStringLiteral("': закончились номера для новых сохранений."));
        return;
    }
    const qint32 number = *next;
    const QString section = RecordSection(name);

    // Saved before under that name, in this window or by anyone else: replaced, so that the
    // name stays listed once.
    const QList<qint32> replaced = DeleteStored(name, *entries);
    bool ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number), name);
    ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, kLastIndex,
                            QString::number(number)) &&
         ok;
    ok = WriteRecord(section) && ok;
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
    currentSection_ = section;
    if (existing < 0) host_.AddPresetEntry(name);
    host_.ShowInformation(QStringLiteral("Установки '") + name + QStringLiteral("' сохранены."));
}

bool PresetCatalogue::DeleteSelected() {
    const QString name = host_.PresetText();
    const auto failed = [&] {
        const StoreFailure failure = store_.LastFailure(kSettingsAppName);
        host_.ShowError(QStringLiteral("Не удалось удалить сохранение '") + name +
                        (SaysWhy(failure)
                             ? QStringLiteral("': ") + FailureReason(failure) + u'.'
                             : QStringLiteral("'. Проверьте, что папка настроек доступна для "
                                              "записи.")));
        return false;
    };
    SettingsBatch batch(store_, kSettingsAppName);
    const Numbered* entries = batch.Began() ? Current() : nullptr;
    if (!entries) return failed();
    const QList<qint32> numbers = DeleteStored(name, *entries);
    if (!numbers.isEmpty() && !batch.Commit()) {
        catalogue_.reset();
        return failed();
    }
    // Deleted now, or already gone (another copy deleted it): in either case no longer listed.
    Forget(numbers);
    RemoveFromBox(name);
    return true;
}

void PresetCatalogue::DelPreset() { DeleteSelected(); }

void PresetCatalogue::Command3_Click() {
    const QString name = host_.PresetText();
    if (!host_.AskYesNo(QStringLiteral("Вы действительно хотите удалить сохранение '") + name +
                        QStringLiteral("'?")))
        return;
    if (!DeleteSelected()) return;  // keep the selection and the inputs as they are
    Combo2_Change();
}

}  // namespace presets
