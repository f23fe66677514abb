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

PresetCatalogue::Numbered PresetCatalogue::Catalogue() const {
    // The keys that exist, not 1 .. LastIndex: that number may be damaged or huge.
    Numbered entries;
    for (const QString& key : store_.ChildKeys(kSettingsAppName, kPresetsSection)) {
        if (const auto n = CatalogueKeyNumber(key))
            entries.append({*n, store_.GetSetting(kSettingsAppName, kPresetsSection, key, {})});
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

QString PresetCatalogue::RecordSection(const QString& name) const {
    return kPresetsSection + u'\\' + name;
}

void PresetCatalogue::LoadPresets() {
    for (const auto& [number, name] : Catalogue()) {
        if (!name.isEmpty()) box_.AddItem(name);
    }
    UpdateButtons();
}

void PresetCatalogue::UpdateButtons() {
    const bool selected = box_.ListIndex() != -1;
    saveButton_.setProperty("EnabledCtrl", !selected && !box_.Text().trimmed().isEmpty());
    deleteButton_.setProperty("EnabledCtrl", selected);
}

void PresetCatalogue::Combo2_Change() {
    const QString typed = box_.Text().toUpper();
    for (int i = 0; i < box_.ListCount(); ++i) {
        if (box_.List(i).toUpper() == typed) {
            box_.setListIndex(i);  // raises Click, which loads the preset
            break;
        }
    }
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

bool PresetCatalogue::DeleteStored(const QString& name, const Numbered& catalogue) {
    for (const auto& [number, stored] : catalogue) {
        if (stored != name) continue;
        store_.DeleteSetting(kSettingsAppName, kPresetsSection, CatalogueKey(number));
        // Only the record's own values: a preset named "A\B" lives in a section below "A".
        const QString section = RecordSection(name);
        for (const QString& key : store_.ChildKeys(kSettingsAppName, section))
            store_.DeleteSetting(kSettingsAppName, section, key);
        return true;
    }
    return false;
}

void PresetCatalogue::Command2_Click() {
    const QString name = box_.Text();
    if (name.trimmed().isEmpty()) return;
    int existing = -1;
    for (int i = 0; i < box_.ListCount(); ++i) {
        if (box_.List(i) == name) {
            existing = i;
            break;
        }
    }

    const Numbered catalogue = Catalogue();
    QList<qint32> used;
    for (const auto& entry : catalogue) used.append(entry.first);
    const auto next = NextPresetNumber(
        store_.GetSetting(kSettingsAppName, kPresetsSection, kLastIndex, QStringLiteral("0")),
        used);
    if (!next) {
        host_.ShowError(QStringLiteral("Не удалось сохранить установки '") + name +
                        QStringLiteral("': закончились номера для новых сохранений."));
        return;
    }
    const qint32 number = *next;
    const QString section = RecordSection(name);

    SettingsBatch batch(store_, kSettingsAppName);
    if (existing >= 0) DeleteStored(name, catalogue);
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

    currentSection_ = section;
    if (existing < 0) box_.AddItem(name);
    host_.ShowInformation(QStringLiteral("Установки '") + name + QStringLiteral("' сохранены."));
}

bool PresetCatalogue::DeleteSelected() {
    const QString name = box_.Text();
    SettingsBatch batch(store_, kSettingsAppName);
    if (!DeleteStored(name, Catalogue())) return true;  // nothing stored under that name
    if (!batch.Commit()) {
        host_.ShowError(QStringLiteral("Не удалось удалить сохранение '") + name +
                        QStringLiteral("'. Проверьте, что папка настроек доступна для записи."));
        return false;
    }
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
