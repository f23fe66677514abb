#include "preset_catalogue.h"

#include <algorithm>
#include <limits>

#include "preset_values.h"

namespace presets {

namespace {

const QString kLastIndex = QStringLiteral("LastIndex");

enum class Kind { None, Check, Option, Slider, Combo };

Kind KindOf(const QString& name) {
    if (name.startsWith(QLatin1String("Chec"))) return Kind::Check;
    if (name.startsWith(QLatin1String("Opti"))) return Kind::Option;
    if (name.startsWith(QLatin1String("Slid"))) return Kind::Slider;
    if (name == QLatin1String("Combo1")) return Kind::Combo;
    return Kind::None;
}

QString ControlKey(int position) { return u'C' + QString::number(position); }

// The control's present value as it is stored.
QString StoredText(Kind kind, const QObject& control) {
    switch (kind) {
        case Kind::Check:
            return control.property("checked").toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case Kind::Option:
            return StoredBoolText(control.property("checked").toBool());
        case Kind::Slider:
            return QString::number(control.property("Value").toInt());
        case Kind::Combo:
            return QString::number(control.property("currentIndex").toInt());
        case Kind::None:
            break;
    }
    return QString();
}

// Applies a stored text; anything that is not a value the control can take leaves it alone.
void ApplyStored(Kind kind, QObject& control, const QString& text) {
    switch (kind) {
        case Kind::Check:
            if (const auto v = ParseStoredInt(text); v && (*v == 0 || *v == 1))
                control.setProperty("checked", *v == 1);
            break;
        case Kind::Option:
            // Unchecking the checked button of an exclusive pair is refused by Qt, so a record
            // with both options false keeps the present sex.
            if (const auto v = ParseStoredBool(text)) control.setProperty("checked", *v);
            break;
        case Kind::Slider:
            if (const auto v = ParseStoredInt(text)) control.setProperty("Value", *v);
            break;
        case Kind::Combo:
            if (const auto v = ParseStoredInt(text);
                v && *v >= 0 && *v < control.property("count").toInt())
                control.setProperty("currentIndex", *v);
            break;
        case Kind::None:
            break;
    }
}

}  // namespace

PresetCatalogue::PresetCatalogue(SettingsStore& store, PresetHost& host, ui::PresetBox& box,
                                 QObject& saveButton, QObject& deleteButton)
    : store_(store), host_(host), box_(box), saveButton_(saveButton), deleteButton_(deleteButton) {}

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
    std::sort(order.begin(), order.end());
    Numbered entries;
    entries.reserve(order.size());
    for (const auto& [number, i] : order)
        entries.append(
            {number, store_.GetSetting(kSettingsAppName, kPresetsSection, keys.at(i), {})});
    return entries;
}

const PresetCatalogue::Numbered& PresetCatalogue::Catalogue() {
    if (!catalogue_) catalogue_ = ReadCatalogue();
    return *catalogue_;
}

bool PresetCatalogue::StoreAgrees(const QString& name, std::optional<qint32> newNumber) const {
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
        if (!name.isEmpty()) names << name;
    }
    box_.AddItems(names);
    UpdateButtons();
}

void PresetCatalogue::UpdateButtons() {
    const bool selected = box_.ListIndex() != -1;
    saveButton_.setProperty("EnabledCtrl", !selected && !box_.Text().trimmed().isEmpty());
    deleteButton_.setProperty("EnabledCtrl", selected);
}

void PresetCatalogue::Combo2_Change() {
    const int match = box_.IndexOfUpper(box_.Text().toUpper());
    if (match >= 0) box_.setListIndex(match);  // raises Click, which loads the preset
    UpdateButtons();
}

void PresetCatalogue::Combo2_Click() {
    UpdateButtons();
    currentSection_ = RecordSection(box_.Text());
    ReadRecord(currentSection_);
    host_.RefreshCaptions();
}

void PresetCatalogue::ReadRecord(const QString& section) {
    const QList<ControlEntry>& controls = host_.ControlList();
    for (int position = 0; position < controls.size(); ++position) {
        const ControlEntry& entry = controls.at(position);
        const Kind kind = KindOf(entry.name);
        if (kind == Kind::None || !entry.object) continue;
        const QString present = StoredText(kind, *entry.object);
        ApplyStored(kind, *entry.object,
                    store_.GetSetting(kSettingsAppName, section, ControlKey(position), present));
    }
}

bool PresetCatalogue::WriteRecord(const QString& section) {
    bool ok = true;
    const QList<ControlEntry>& controls = host_.ControlList();
    for (int position = 0; position < controls.size(); ++position) {
        const ControlEntry& entry = controls.at(position);
        const Kind kind = KindOf(entry.name);
        if (kind == Kind::None || !entry.object) continue;
        ok = store_.SaveSetting(kSettingsAppName, section, ControlKey(position),
                                StoredText(kind, *entry.object)) &&
             ok;
    }
    return ok;
}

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
    const QString name = box_.Text();
    if (name.trimmed().isEmpty()) return;
    const int existing = box_.IndexOf(name);

    std::optional<qint32> next;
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
    if (existing >= 0) replaced = DeleteStored(name, Catalogue());
    bool ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number), name);
    ok = store_.SaveSetting(kSettingsAppName, kPresetsSection, kLastIndex,
                            QString::number(number)) &&
         ok;
    ok = WriteRecord(section) && ok;
    ok = ok ? batch.Commit() : (batch.Abort(), false);
    if (!ok) {
        host_.ShowError(QStringLiteral("Не удалось сохранить установки '") + name +
                        QStringLiteral("'. Проверьте, что на диске есть место и папка настроек "
                                       "доступна для записи."));
        return;
    }

    if (replaced) Forget(*replaced);
    if (catalogue_) {
        const auto at =
            std::lower_bound(catalogue_->begin(), catalogue_->end(), number,
                             [](const auto& entry, qint32 n) { return entry.first < n; });
        catalogue_->insert(at, {number, name});
    }
    currentSection_ = section;
    if (existing < 0) box_.AddItem(name);
    host_.ShowInformation(QStringLiteral("Установки '") + name + QStringLiteral("' сохранены."));
}

bool PresetCatalogue::DeleteSelected() {
    const QString name = box_.Text();
    if (!StoreAgrees(name, std::nullopt)) catalogue_.reset();
    SettingsBatch batch(store_, kSettingsAppName);
    const auto number = DeleteStored(name, Catalogue());
    if (!number) return true;  // nothing stored under that name
    if (!batch.Commit()) {
        host_.ShowError(QStringLiteral("Не удалось удалить сохранение '") + name +
                        QStringLiteral("'. Проверьте, что папка настроек доступна для записи."));
        return false;
    }
    Forget(*number);
    if (box_.ListIndex() >= 0) box_.RemoveItem(box_.ListIndex());
    return true;
}

void PresetCatalogue::DelPreset() { DeleteSelected(); }

void PresetCatalogue::Command3_Click() {
    const QString name = box_.Text();
    if (!host_.AskYesNo(QStringLiteral("Вы действительно хотите удалить сохранение '") + name +
                        QStringLiteral("'?")))
        return;
    if (!DeleteSelected()) return;  // keep the selection and the inputs as they are
    Combo2_Change();
}

}  // namespace presets
