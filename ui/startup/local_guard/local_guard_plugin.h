#pragma once

#include <QObject>

#include "local_guard.h"

namespace ui {

// The local guard module's entry. Declared in a header so that the build runs moc again when
// the metadata file (the version) changes, as it does for a header's plugin.
class LocalGuardPlugin : public QObject, public LocalGuardFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUMETRA_LOCAL_GUARD_IID FILE "local_guard.json")
    Q_INTERFACES(ui::LocalGuardFactory)

public:
    std::unique_ptr<LocalGuard> Create(const QString& name) override;
};

}  // namespace ui
