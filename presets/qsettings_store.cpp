#include "qsettings_store.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <optional>

#include "name_codec.h"

namespace presets {

namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

QString KeyPath(const QString& section, const QString& key) {
    return EncodeSection(section) + u'/' + EncodeName(key);
}

std::unique_ptr<QSettings> OpenIni(const QString& path) {
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Never fall back to writing the file in place: a crash then could leave half a file.
    settings->setAtomicSyncRequired(true);
    return settings;
}

// Creates the missing directories above path, owner-only. false when one could not be made.
bool MakePrivateDirs(const QString& dirPath) {
    QStringList missing;
    QString dir = QDir::cleanPath(QFileInfo(dirPath).absoluteFilePath());
    while (!QFileInfo::exists(dir)) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir) break;
        dir = parent;
    }
    for (const QString& d : std::as_const(missing)) {
        if (!QDir().mkdir(d, kPrivateDir)) return false;
    }
    return QFileInfo(dirPath).isDir();
}

// QSettings guards every write with "<file>.lock". A writer killed between creating that file
// and putting its process id into it leaves it empty; QLockFile then cannot tell whose it is
// and makes every later write wait until the file is 30 seconds old, freezing the window. An
// owner fills the file in at once, so one that stays empty and untouched for a moment is
// abandoned.
void RemoveAbandonedLock(const QString& iniPath) {
    const QString lockPath = iniPath + QStringLiteral(".lock");
    const QFileInfo first(lockPath);
    if (!first.exists() || first.size() != 0) return;
    const QDateTime stamp = first.lastModified();
    QThread::msleep(100);
    const QFileInfo now(lockPath);
    if (now.exists() && now.size() == 0 && now.lastModified() == stamp) QFile::remove(lockPath);
}

// Whether keys are ones this store writes: every part of the path an encoded name. The parts
// repeat from key to key (a record's name once per value), so each is decoded only once.
class OurKeyTest {
public:
    bool operator()(const QString& key) {
        for (const QString& part : key.split(u'/')) {
            auto it = known_.constFind(part);
            if (it == known_.constEnd()) {
                QString decoded;
                it = known_.insert(part, DecodeName(part, &decoded));
            }
            if (!*it) return false;
        }
        return true;
    }

private:
    QHash<QString, bool> known_;
};

QStringList OurKeys(const QSettings& settings) {
    QStringList keys = settings.allKeys();
    OurKeyTest ours;
    keys.removeIf([&ours](const QString& k) { return !ours(k); });
    return keys;
}

// A write killed half-way leaves its temporary file ("<file>.XXXXXX"), a check link or the
// second name of the previous file beside the store; each is a copy of private data. Only
// this program writes there, but one a minute old is surely no other's write in progress.
void RemoveLeftovers(const QString& iniPath) {
    const QFileInfo ini(iniPath);
    const QString base = ini.fileName();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList found = ini.dir().entryInfoList(
        {base + QStringLiteral(".??????"), base + QStringLiteral(".check-*"),
         base + QStringLiteral(".previous")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : found) {
        if (f.lastModified().toUTC() < before) QFile::remove(f.absoluteFilePath());
    }
}

// QSaveFile commits a file cut short when the disk fills up half-way through it (the short
// write goes unreported), so what reached the disk is read back, under a name of its own so
// that QSettings parses it afresh, and compared with what was meant to be written.
bool WrittenIntact(const QString& path, QSettings& intended) {
    const QString check = path + QStringLiteral(".check-") +
                          QString::number(QRandomGenerator::global()->generate64(), 36);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(check).constData()) != 0)
        return false;
    bool same = false;
    {
        // Keys another program left may not survive QSettings' own round trip; ours must.
        QSettings written(check, QSettings::IniFormat);
        const QStringList keys = OurKeys(intended);
        same = written.status() == QSettings::NoError && OurKeys(written) == keys;
        for (qsizetype i = 0; same && i < keys.size(); ++i)
            same = written.value(keys.at(i)) == intended.value(keys.at(i));
    }
    QFile::remove(check);
    return same;
}

QString TextOf(const QVariant& value) {
    // Another program may have left a list ("a, b" unquoted); keep it as one text.
    if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(u',');
    return value.toString();
}

}  // namespace

struct QSettingsStore::AppFile {
    QString path;
    std::unique_ptr<QSettings> reader;
    bool unparsed = false;  // the file on disk did not parse and has not been copied aside yet
    bool tidied = false;    // what killed writes left beside the file has been removed
    QString backupPath;
};

// One set of edits to a file: applied to QSettings' in-memory state at once, written by
// Commit, undone when the write fails. QSettings shares unsynced edits between all its objects
// on the same file and writes them with the next successful sync, so a failed edit has to be
// taken back explicitly or it would surface later.
class QSettingsStore::Change {
public:
    explicit Change(AppFile& file) : file_(file) {
        writer_ = OpenIni(file_.path);
        if (writer_->status() == QSettings::FormatError) file_.unparsed = true;
        if (writer_->status() == QSettings::AccessError) {
            failed_ = true;  // the file exists but could not be read: never write over it
            return;
        }
        if (file_.unparsed && QFileInfo::exists(file_.path)) {
            if (!BackUp()) {
                failed_ = true;
                return;
            }
            file_.unparsed = false;
            writer_ = OpenIni(file_.path);  // a fresh status; the parsed state is shared
            if (writer_->status() != QSettings::NoError) {
                failed_ = true;
                return;
            }
        }
    }

    bool failed() const { return failed_; }
    QSettings& settings() { return *writer_; }

    // Keeps how path and everything below it stood before the first edit that reaches them,
    // so that a rollback costs what the edits touched rather than the size of the file.
    void Remember(const QString& path) {
        if (failed_) return;
        Keep(path);
        writer_->beginGroup(path);
        const QStringList below = writer_->allKeys();
        writer_->endGroup();
        for (const QString& key : below) Keep(path + u'/' + key);
    }
    void MarkChanged() { changed_ = true; }
    void MarkFailed() { failed_ = true; }

    bool Commit() {
        if (failed_) {
            Rollback();
            return false;
        }
        if (!changed_) return true;
        bool created = false;
        if (!EnsurePrivateFile(&created)) {
            Rollback();
            return false;
        }
        RemoveAbandonedLock(file_.path);
        if (!file_.tidied) {
            file_.tidied = true;
            RemoveLeftovers(file_.path);
        }
        // A second name for the file as it stands: if the new one turns out damaged, the old one
        // comes back whole, without needing any space on the disk.
        const QString previous = file_.path + QStringLiteral(".previous");
        QFile::remove(previous);
        const bool kept = !created && ::link(QFile::encodeName(file_.path).constData(),
                                             QFile::encodeName(previous).constData()) == 0;
        writer_->sync();
        if (writer_->status() == QSettings::NoError && WrittenIntact(file_.path, *writer_)) {
            QFile::remove(previous);
            QFile file(file_.path);
            if (file.permissions() & kOthers) file.setPermissions(kPrivateFile);
            return true;
        }
        Rollback();
        // The undo is written at once, so that it cannot surface later in a write nobody checks;
        // whatever that leaves on disk is then replaced by the file as it stood.
        writer_->sync();
        if (kept)
            ::rename(QFile::encodeName(previous).constData(),
                     QFile::encodeName(file_.path).constData());
        QFile::remove(previous);
        // A file made for this write held nothing before it; what the write left is no store.
        if (created) QFile::remove(file_.path);
        return false;
    }

    void Rollback() {
        if (!changed_) return;
        changed_ = false;
        // Removing a key also takes what lies below it; the second pass puts that back.
        for (auto it = original_.cbegin(); it != original_.cend(); ++it) {
            if (!it->has_value() && writer_->contains(it.key())) writer_->remove(it.key());
        }
        for (auto it = original_.cbegin(); it != original_.cend(); ++it) {
            if (!it->has_value()) continue;
            if (!writer_->contains(it.key()) || writer_->value(it.key()) != **it)
                writer_->setValue(it.key(), **it);
        }
    }

private:
    void Keep(const QString& key) {
        if (original_.contains(key)) return;
        original_.insert(key, writer_->contains(key) ? std::optional<QVariant>(writer_->value(key))
                                                     : std::nullopt);
    }

    bool EnsurePrivateFile(bool* created) {
        if (!MakePrivateDirs(QFileInfo(file_.path).absolutePath())) return false;
        QFile file(file_.path);
        if (file.exists()) {
            if (file.permissions() & kOthers) file.setPermissions(kPrivateFile);
            return true;
        }
        // QSettings would create the file world-readable; it keeps the mode of an existing one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) return false;
        file.close();
        *created = true;
        return true;
    }

    bool BackUp() {
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString target = file_.path + QStringLiteral(".unreadable-") + stamp;
        for (int n = 2; QFileInfo::exists(target); ++n)
            target =
                file_.path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
        if (!QFile::copy(file_.path, target)) return false;
        QFile(target).setPermissions(kPrivateFile);
        file_.backupPath = target;
        return true;
    }

    AppFile& file_;
    std::unique_ptr<QSettings> writer_;
    QHash<QString, std::optional<QVariant>> original_;  // absent: the key did not exist
    bool failed_ = false;
    bool changed_ = false;
};

QSettingsStore::QSettingsStore(const QString& configDir) : configDir_(configDir) {}

QSettingsStore::~QSettingsStore() {
    if (batch_) batch_->Rollback();
}

QString QSettingsStore::DefaultConfigDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString QSettingsStore::FilePath(const QString& appName) const {
    return QDir(configDir_).filePath(appName + u'/' + appName + QStringLiteral(".ini"));
}

QString QSettingsStore::BackupPath(const QString& appName) const {
    return File(appName).backupPath;
}

QSettingsStore::AppFile& QSettingsStore::File(const QString& appName) const {
    auto it = files_.find(appName);
    if (it == files_.end()) {
        auto file = std::make_shared<AppFile>();
        file->path = FilePath(appName);
        file->reader = OpenIni(file->path);
        // A file holding what this store never writes is copied aside before the first write
        // too: QSettings may not write such keys back as they were.
        const QStringList keys = file->reader->allKeys();
        file->unparsed =
            file->reader->status() == QSettings::FormatError ||
            std::any_of(keys.cbegin(), keys.cend(),
                        [ours = OurKeyTest()](const QString& k) mutable { return !ours(k); });
        it = files_.insert(appName, file);
    }
    return **it;
}

bool QSettingsStore::Apply(const QString& appName, const QString& path,
                           const std::function<bool(QSettings&)>& edit) {
    AppFile& file = File(appName);
    if (batch_ && batchApp_ == appName) {
        if (batch_->failed()) return false;
        batch_->Remember(path);
        if (!edit(batch_->settings())) return false;
        batch_->MarkChanged();
        return true;
    }
    Change change(file);
    if (change.failed()) return false;
    change.Remember(path);
    if (!edit(change.settings())) return false;
    change.MarkChanged();
    return change.Commit();
}

QString QSettingsStore::GetSetting(const QString& appName, const QString& section,
                                   const QString& key, const QString& defaultValue) const {
    QSettings& reader = *File(appName).reader;
    const QString path = KeyPath(section, key);
    if (!reader.contains(path)) return defaultValue;
    return TextOf(reader.value(path));
}

bool QSettingsStore::SaveSetting(const QString& appName, const QString& section, const QString& key,
                                 const QString& value) {
    const QString path = KeyPath(section, key);
    return Apply(appName, path, [&](QSettings& s) {
        s.setValue(path, value);
        return true;
    });
}

bool QSettingsStore::DeleteSetting(const QString& appName, const QString& section,
                                   const QString& key) {
    const QString path = KeyPath(section, key);
    return Apply(appName, path, [&](QSettings& s) {
        if (!s.contains(path)) return false;
        // remove() also takes a section of the same name; put that section back.
        QList<std::pair<QString, QVariant>> below;
        s.beginGroup(path);
        for (const QString& k : s.allKeys()) below.append({path + u'/' + k, s.value(k)});
        s.endGroup();
        s.remove(path);
        for (const auto& [k, v] : std::as_const(below)) s.setValue(k, v);
        return true;
    });
}

bool QSettingsStore::DeleteSetting(const QString& appName, const QString& section) {
    const QString path = EncodeSection(section);
    return Apply(appName, path, [&](QSettings& s) {
        s.beginGroup(path);
        const bool present = !s.allKeys().isEmpty();
        s.endGroup();
        if (!present) return false;
        // remove() also takes a key of the same name as the section; put that key back.
        const bool keyOfSameName = s.contains(path);
        const QVariant value = s.value(path);
        s.remove(path);
        if (keyOfSameName) s.setValue(path, value);
        return true;
    });
}

QStringList QSettingsStore::ChildKeys(const QString& appName, const QString& section) const {
    QSettings& reader = *File(appName).reader;
    reader.beginGroup(EncodeSection(section));
    const QStringList encoded = reader.childKeys();
    reader.endGroup();
    QStringList keys;
    for (const QString& e : encoded) {
        QString key;
        if (DecodeName(e, &key)) keys.append(key);
    }
    return keys;
}

void QSettingsStore::BeginBatch(const QString& appName) {
    if (batchDepth_++ > 0) return;
    batchApp_ = appName;
    batch_ = std::make_unique<Change>(File(appName));
}

bool QSettingsStore::CommitBatch() {
    if (batchDepth_ == 0) return false;
    if (--batchDepth_ > 0) return !batch_->failed();
    const bool ok = batch_->Commit();
    batch_.reset();
    return ok;
}

void QSettingsStore::AbortBatch() {
    if (batchDepth_ == 0) return;
    if (--batchDepth_ > 0) {
        batch_->MarkFailed();  // the outer batch cannot be written without the inner part
        return;
    }
    batch_->Rollback();
    batch_.reset();
}

}  // namespace presets
