#pragma once

#include <QString>
#include <optional>

namespace presets {

// A stored whole number: decimal text, surrounding spaces allowed, within 32 bits.
std::optional<qint32> ParseStoredInt(const QString& text);
// A stored Boolean: "True"/"False" in any letter case, or a whole number (non-zero is true).
std::optional<bool> ParseStoredBool(const QString& text);
QString StoredBoolText(bool value);

// The number n of a catalogue key "_" + n + "_" (n positive, no leading zeros, 32 bits).
std::optional<qint32> CatalogueKeyNumber(const QString& key);
QString CatalogueKey(qint32 number);

}  // namespace presets
