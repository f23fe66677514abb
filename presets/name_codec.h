#pragma once

#include <QString>
#include <QStringList>

namespace presets {

// QSettings reinterprets "/", "\", "%", spaces at the ends, empty path parts and a few special
// names, so every section segment and key is escaped before it reaches it. ASCII letters and
// digits stay as they are; "_" becomes "__"; every other UTF-16 unit becomes "_" + four hex
// digits; an empty segment is a lone "_".
QString EncodeName(const QString& name);
// The inverse of EncodeName; false when the text is not something EncodeName produces.
bool DecodeName(const QString& encoded, QString* name);

// A section path split on "\" (empty segments kept), each segment encoded, joined with "/".
QString EncodeSection(const QString& section);

}  // namespace presets
