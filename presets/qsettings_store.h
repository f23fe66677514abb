#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "settings_store.h"

class QSettings;

namespace presets {

// The store as an INI file per application, <configDir>/<app>/<app>.ini, kept private to the
// user (file 0600, directories the store creates 0700). Every write is flushed and checked, and
// a write that fails leaves the store as it was. A file that cannot be parsed is copied to
// "<file>.unreadable-<timestamp>" before anything is written over it.
class QSettingsStore final : public SettingsStore {
public:
    explicit QSettingsStore(const QString& configDir = DefaultConfigDir());
    ~QSettingsStore() override;
    QSettingsStore(const QSettingsStore&) = delete;
    QSettingsStore& operator=(const QSettingsStore&) = delete;

    // The user's configuration location.
    static QString DefaultConfigDir();
    QString FilePath(const QString& appName) const;
    // The copy made of appName's unparsable file, empty when none was needed.
    QString BackupPath(const QString& appName) const;

    QString GetSetting(const QString& appName, const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                     const QString& value) override;
    bool DeleteSetting(const QString& appName, const QString& section, const QString& key) override;
    bool DeleteSetting(const QString& appName, const QString& section) override;
    QStringList ChildKeys(const QString& appName, const QString& section) const override;

    void BeginBatch(const QString& appName) override;
    bool CommitBatch() override;
    void AbortBatch() override;

private:
    struct AppFile;
    class Change;

    AppFile& File(const QString& appName) const;
    // Runs edit inside the open batch of appName, or in a change of its own that is committed
    // at once. edit changes nothing but path and what lies below it; it returns false when it
    // has nothing to do (then nothing is written).
    bool Apply(const QString& appName, const QString& path,
               const std::function<bool(QSettings&)>& edit);

    QString configDir_;
    mutable QHash<QString, std::shared_ptr<AppFile>> files_;
    std::unique_ptr<Change> batch_;
    QString batchApp_;
    int batchDepth_ = 0;
};

}  // namespace presets
