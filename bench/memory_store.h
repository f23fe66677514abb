#pragma once

// A store that keeps everything in memory and costs next to nothing: the window's own share of
// opening with many presets, without any store engine's.
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "settings_store.h"

namespace bench {

class MemoryStore : public presets::SettingsStore {
public:
    // Section path -> key -> value; one application only.
    using Data = QMap<QString, QMap<QString, QString>>;

    // Stores made from the same data see each other's changes.
    explicit MemoryStore(std::shared_ptr<Data> data = std::make_shared<Data>())
        : data_(std::move(data)) {}
    std::shared_ptr<Data> SharedData() const { return data_; }

    QString GetSetting(const QString&, const QString& section, const QString& key,
                       const QString& defaultValue) const override {
        const auto s = data_->constFind(section);
        if (s == data_->constEnd()) return defaultValue;
        return s->value(key, defaultValue);
    }
    bool SaveSetting(const QString&, const QString& section, const QString& key,
                     const QString& value) override {
        (*data_)[section].insert(key, value);
        return true;
    }
    bool DeleteSetting(const QString&, const QString& section, const QString& key) override {
        const auto s = data_->find(section);
        return s != data_->end() && s->remove(key) > 0;
    }
    bool DeleteSetting(const QString&, const QString& section) override {
        bool found = false;
        const QString below = section + u'\\';
        for (auto s = data_->begin(); s != data_->end();) {
            if (s.key() == section || s.key().startsWith(below)) {
                s = data_->erase(s);
                found = true;
            } else {
                ++s;
            }
        }
        return found;
    }
    QStringList ChildKeys(const QString&, const QString& section) const override {
        return data_->value(section).keys();
    }
    bool BeginBatch(const QString&) override { return true; }
    bool CommitBatch() override { return true; }
    void AbortBatch() override {}

private:
    std::shared_ptr<Data> data_;
};

}  // namespace bench
