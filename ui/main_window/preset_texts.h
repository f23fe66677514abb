#pragma once

#include <QString>

#include "preset_catalogue.h"

namespace ui {

// What the main window tells the user of its presets, in Russian.

QString PresetSavedText(const QString& name);
// Empty for an outcome the user is not told of (saved, or a blank name ignored).
QString PresetSaveFailedText(const QString& name, const presets::SaveOutcome& outcome);
QString PresetDeleteQuestion(const QString& name);
// Empty when the deletion was done.
QString PresetDeleteFailedText(const QString& name, const presets::DeleteOutcome& outcome);
// Empty when the preset was loaded.
QString PresetLoadFailedText(const QString& name, const presets::LoadOutcome& outcome);

}  // namespace ui
