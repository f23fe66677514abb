#pragma once

#include <QString>

namespace presets {

// Every preset call goes to this application's store.
inline const QString kSettingsAppName = QStringLiteral("Quelvo_Programming");
// The catalogue; each preset's record is a section below it named after the preset.
inline const QString kPresetsSection = QStringLiteral("Lumetra\\Presets");

}  // namespace presets
