#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace presets {

struct StoredValue {
    QString section;  // "Lumetra\Presets", "Lumetra\Presets\Анна" …
    QString key;
    QString value;
    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

// Every value of an INI store file, in either layout it was written in: the escaped names this
// program wrote so far ("__1__", "_0410_043D…") or plain names as a person or another tool
// writes them ("_1_=Anna", "Presets\Anna\C53=44"). A file is read as escaped only when every
// name in it is escaped. Nothing when the file cannot be read or parsed.
std::optional<QList<StoredValue>> ReadIniStore(const QString& path);

}  // namespace presets
