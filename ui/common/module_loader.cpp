#include "module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "elf_library.h"
#include "lumetra_config.h"
#include "trusted_path.h"

namespace ui {

namespace {

// Where Qt's build puts a plugin's metadata: an ELF note (qplugin.h) holding a small header
// and then CBOR, with these keys (as moc writes them).
constexpr char kQtNoteOwner[] = "qt-project!";
constexpr std::uint32_t kQtNoteType = 0x74510001;
constexpr qint64 kIidKey = 2;
constexpr qint64 kMetaDataKey = 4;
struct QtNoteHeader {
    quint8 version, qtMajor, qtMinor, requirements;
};

// The kernel's name for the program's file: from "/", with no link in it, so that ".." after
// its folder is the folder above it, whatever the program was started as.
QString ProgramFolder() {
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (got > 0 && std::size_t(got) < sizeof exe)
        return QFileInfo(QFile::decodeName(QByteArray(exe, qsizetype(got)))).path();
    // Without /proc: where the program was started from, as Qt's application object sees it.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return {};
}

ModuleFailure::Fault FaultOf(fs::Trust trust) {
    switch (trust) {
        case fs::Trust::Fine:
            return ModuleFailure::Fault::None;
        case fs::Trust::Missing:
            return ModuleFailure::Fault::Missing;
        case fs::Trust::NotAFolder:
        case fs::Trust::NotAFile:
            return ModuleFailure::Fault::NotAFile;
        case fs::Trust::OthersCanChange:
            return ModuleFailure::Fault::OthersCanChange;
        case fs::Trust::TooManyLinks:
        case fs::Trust::SystemError:
            return ModuleFailure::Fault::Unreadable;
    }
    return ModuleFailure::Fault::Unreadable;
}

ModuleFailure::Fault FaultOf(fs::ElfFault fault) {
    switch (fault) {
        case fs::ElfFault::None:
            return ModuleFailure::Fault::None;
        case fs::ElfFault::NotElf:
        case fs::ElfFault::NotLibrary:
            return ModuleFailure::Fault::Damaged;
        case fs::ElfFault::OtherMachine:
            return ModuleFailure::Fault::OtherMachine;
        case fs::ElfFault::Incomplete:
            return ModuleFailure::Fault::Incomplete;
        case fs::ElfFault::Unreadable:
            return ModuleFailure::Fault::Unreadable;
    }
    return ModuleFailure::Fault::Damaged;
}

// Whether the metadata in Qt's note names this interface, this program's version and a Qt
// this one can load.
ModuleFailure::Fault JudgeMetaData(const std::string& note, const char* iid) {
    if (note.size() < sizeof(QtNoteHeader)) return ModuleFailure::Fault::OtherVersion;
    QtNoteHeader header;
    std::memcpy(&header, note.data(), sizeof header);
    if (header.qtMajor != QT_VERSION_MAJOR || header.qtMinor > QT_VERSION_MINOR)
        return ModuleFailure::Fault::NotLoadable;
    const QCborMap map =
        QCborValue::fromCbor(QByteArray::fromRawData(note.data() + sizeof header,
                                                     qsizetype(note.size() - sizeof header)))
            .toMap();
    const bool ours = map.value(kIidKey).toString() == QLatin1String(iid) &&
                      map.value(kMetaDataKey).toMap().value(QLatin1String("version")).toString() ==
                          QLatin1String(LUMETRA_VERSION);
    return ours ? ModuleFailure::Fault::None : ModuleFailure::Fault::OtherVersion;
}

}  // namespace

QString ModulePath(const QString& fileName) {
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) return {};
    // Named from "/" in every message, wherever the program was started from.
    return QDir::cleanPath(QDir::current().absoluteFilePath(
        folder + QStringLiteral("/" LUMETRA_MODULE_DIR_FROM_PROGRAM "/") + fileName));
}

QString ModuleFailure::Reason() const {
    switch (fault) {
        case Fault::None:
            return {};
        case Fault::Missing:
            return QStringLiteral("не установлен модуль %1").arg(title);
        case Fault::NotAFile:
            return QStringLiteral("модуль %1 поврежден: это не обычный файл").arg(title);
        case Fault::OthersCanChange:
            if (where == path)
                return QStringLiteral("файл модуля %1 могут изменить другие пользователи")
                    .arg(title);
            return QStringLiteral(
                       "модуль %1 не загружен: путь к нему могут изменить другие пользователи "
                       "(«%2»)")
                .arg(title, QDir::toNativeSeparators(where));
        case Fault::Unreadable:
            return QStringLiteral("модуль %1 не читается (системная ошибка %2)")
                .arg(title, QString::number(error));
        case Fault::Damaged:
            return QStringLiteral("модуль %1 поврежден").arg(title);
        case Fault::Incomplete:
            return QStringLiteral("модуль %1 поврежден: файл записан не полностью").arg(title);
        case Fault::OtherMachine:
            return QStringLiteral("модуль %1 собран для другого типа компьютера").arg(title);
        case Fault::OtherVersion:
            return QStringLiteral("модуль %1 от другой версии программы").arg(title);
        case Fault::NotLoadable:
            return QStringLiteral(
                       "модуль %1 не загружается: он поврежден или не подходит к библиотекам "
                       "системы")
                .arg(title);
        case Fault::NoProc:
            return QStringLiteral(
                       "модуль %1 не загружен: без файловой системы /proc нельзя загрузить "
                       "именно тот файл, что проверен")
                .arg(title);
    }
    return {};
}

QString ModuleFailure::Message() const {
    QString message = Reason() + QStringLiteral(" (файл «%1»)").arg(QDir::toNativeSeparators(path));
    if (!detail.isEmpty()) message += QStringLiteral(": ") + detail;
    return message;
}

QObject* LoadModule(const QString& path, const QString& title, const char* iid, ModuleFailure* why,
                    const ModuleLoadOptions& options) {
    *why = ModuleFailure{};
    why->title = title;
    why->path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const auto fail = [why](ModuleFailure::Fault fault) {
        why->fault = fault;
        return nullptr;
    };
    // The system loads the file through the descriptor that was checked, or not at all.
    struct stat folder {};
    if (::stat(QFile::encodeName(options.descriptorFolder).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode))
        return fail(ModuleFailure::Fault::NoProc);

    fs::UniqueFd file;
    std::string resolved;
    const fs::Verdict verdict = fs::OpenTrustedFile(QFile::encodeName(why->path).toStdString(),
                                                    fs::Truster{options.user}, &file, &resolved);
    if (!verdict.Fine()) {
        why->where = QFile::decodeName(QByteArray::fromStdString(verdict.where));
        why->error = verdict.error;
        // The file itself, also when it was reached through a link.
        if (verdict.atEnd) why->where = why->path;
        return fail(FaultOf(verdict.trust));
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        why->error = errno;
        return fail(ModuleFailure::Fault::Unreadable);
    }
    const fs::ElfCheck elf =
        fs::CheckElfLibrary(file.Get(), std::uint64_t(st.st_size), kQtNoteOwner, kQtNoteType);
    if (elf.fault != fs::ElfFault::None) {
        why->error = elf.error;
        return fail(FaultOf(elf.fault));
    }
    if (!elf.noteFound) return fail(ModuleFailure::Fault::OtherVersion);
    if (const auto fault = JudgeMetaData(elf.note, iid); fault != ModuleFailure::Fault::None)
        return fail(fault);

    const QByteArray viaDescriptor =
        QFile::encodeName(options.descriptorFolder) + '/' + QByteArray::number(file.Get());
    struct stat shown {};
    if (::stat(viaDescriptor.constData(), &shown) != 0 || shown.st_dev != st.st_dev ||
        shown.st_ino != st.st_ino)
        return fail(ModuleFailure::Fault::NoProc);
    // Never unloaded: windows and objects it made may outlive any use.
    void* library = ::dlopen(viaDescriptor.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        why->detail = QString::fromLocal8Bit(::dlerror());
        return fail(ModuleFailure::Fault::NotLoadable);
    }
    using Instance = QObject* (*)();
    const auto instance = reinterpret_cast<Instance>(::dlsym(library, "qt_plugin_instance"));
    QObject* root = instance ? instance() : nullptr;
    if (!root) {
        ::dlclose(library);
        return fail(ModuleFailure::Fault::NotLoadable);
    }
    // The system's loader knows the module by this name: were the number reused for another
    // module's descriptor, asking for that name would give back this one.
    (void)file.Release();
    return root;
}

}  // namespace ui
