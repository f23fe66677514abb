#pragma once

#include <QString>

namespace presets {

// Earlier versions escaped every section segment and key of their INI file before QSettings
// saw it (QSettings reinterprets "/", "\", "%", spaces at the ends, empty path parts and a few
// special names): ASCII letters and digits as they are, "_" as "__", every other UTF-16 unit
// as "_" and four upper-case hex digits, an empty segment as a lone "_". Reads one such name
// back; false when the text is not one, which is how a file of plain names is told apart.
bool DecodeName(const QString& encoded, QString* name);

}  // namespace presets
