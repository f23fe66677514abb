/*
 * Keeps a control's settings as a list of lower-case names and values, searched from the front.
 * WriteProperty updates a name it finds, so no name occurs twice, and it stores nothing for a
 * default. ReadProperty therefore depends on its caller passing the same default that was used for
 * writing.
 */
#include "property_bag.h"

namespace controls {

namespace {

QString BagKey(const QString& key) { return key.toLower(); }

}  // namespace

QVariant PropertyBag::ReadProperty(const QString& key, const QVariant& defaultValue) const {
    const QString k = BagKey(key);
    for (const auto& [name, value] : entries_) {
        if (name == k) {
            return value;
        }
    }
    return defaultValue;
}

void PropertyBag::WriteProperty(const QString& key, const QVariant& value,
                                const QVariant& defaultValue) {
    const QString k = BagKey(key);
    const bool isDefault = value == defaultValue;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == k) {
            // A value back at its default must not linger from an earlier write.
            if (isDefault) {
                // The key is then absent for Contains and Keys. Returning straight afterwards
                // matters, since removal shifts the later entries.
                entries_.removeAt(i);
            } else {
                // Keeps its place in the list; writing "Max" after "max" changes this same entry.
                entries_[i].second = value;
            }
            return;
        }
    }
    if (!isDefault) {
        entries_.append({k, value});
    }
}

bool PropertyBag::Contains(const QString& key) const {
    const QString k = BagKey(key);
    for (const auto& entry : entries_) {
        if (entry.first == k) {
            return true;
        }
    }
    return false;
}

QStringList PropertyBag::Keys() const {
    QStringList keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) {
        keys.append(entry.first);
    }
    return keys;
}

}  // namespace controls
