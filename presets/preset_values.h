#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace presets {

// A stored whole number: decimal text, surrounding spaces allowed, within 32 bits.
std::optional<qint32> ParseStoredInt(const QString& text);
// A stored Boolean: "True"/"False" in any letter case, or a whole number (non-zero is true).
std::optional<bool> ParseStoredBool(const QString& text);
QString StoredBoolText(bool value);

// The number n of a catalogue key "_" + n + "_" (n positive, no leading zeros, 32 bits).
std::optional<qint32> CatalogueKeyNumber(QStringView key);
inline std::optional<qint32> CatalogueKeyNumber(const QString& key) {
    return CatalogueKeyNumber(QStringView(key));
}
QString CatalogueKey(qint32 number);

// The number of a new preset, given the stored "LastIndex" and the numbers of the catalogue
// keys present (ascending). One past the highest number issued or present, so numbers keep
// growing; a "LastIndex" that is not a number or negative counts as 0. No stored number can
// block saving: when that would pass the 32-bit range, one past the highest key present (a
// damaged or exhausted "LastIndex"), else the lowest number no key uses. Nothing only when
// every positive 32-bit number is taken.
std::optional<qint32> NextPresetNumber(const QString& storedLastIndex,
                                       const QList<qint32>& usedNumbers);

}  // namespace presets
