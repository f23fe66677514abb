#include "ini_import.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <algorithm>

#include "name_codec.h"

namespace presets {

namespace {

QString TextOf(const QVariant& value) {
    // "Anna, Maria" written unquoted by hand is parsed as a list; keep it as the one text.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// The parts of a QSettings key as this program's escaped names, or nothing when one is not.
std::optional<QStringList> Decoded(const QStringList& parts) {
    QStringList out;
    for (const QString& part : parts) {
        QString name;
        if (!DecodeName(part, &name)) return std::nullopt;
        out.append(name);
    }
    return out;
}

}  // namespace

std::optional<QList<StoredValue>> ReadIniStore(const QString& path) {
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return std::nullopt;
    const QStringList keys = ini.allKeys();

    QList<QStringList> split;
    split.reserve(keys.size());
    for (const QString& key : keys) split.append(key.split(u'/'));
    const bool escaped = std::all_of(split.cbegin(), split.cend(),
                                     [](const QStringList& p) { return Decoded(p).has_value(); });

    QList<StoredValue> values;
    values.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QStringList parts = escaped ? *Decoded(split.at(i)) : split.at(i);
        // A key outside every section ("[General]") has no place in the catalogue's tree.
        if (parts.size() < 2) continue;
        const QString key = parts.takeLast();
        values.append({parts.join(u'\\'), key, TextOf(ini.value(keys.at(i)))});
    }
    return values;
}

}  // namespace presets
