#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace controls {

// Design-time settings of a control, keyed by name without regard to case.
class PropertyBag {
public:
    QVariant ReadProperty(const QString& key, const QVariant& defaultValue) const;
    // A value equal to its default is not stored.
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue);
    bool Contains(const QString& key) const;
    QStringList Keys() const;  // lower case, in the order written

private:
    QList<QPair<QString, QVariant>> entries_;
};

}  // namespace controls
