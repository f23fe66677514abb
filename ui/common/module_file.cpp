/*
 * Builds a module's path from the program's own folder, and classifies a file by its type, owner
 * and world-write bits. The two functions share no state; the check takes the file first, then its
 * folders, and returns the first fault it meets.
 */
#include "module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ui {

QString ModulePath(const QString& fileName) {
    // The folder that Qt's application object names, found the way it finds it.
    QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) return {};
    return QDir::cleanPath(folder + QStringLiteral("/" LUMETRA_MODULE_DIR_FROM_PROGRAM "/") +
                           fileName);
}

ModuleFile CheckModuleFile(const QString& path) {
    struct stat file {};
    // stat() follows links, so a link is judged by its target; any failure here counts as Missing.
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) return ModuleFile::Missing;
    if (!S_ISREG(file.st_mode)) return ModuleFile::NotAFile;
    const auto trusted = [](uid_t owner) { return owner == 0 || owner == ::geteuid(); };
    if (!trusted(file.st_uid) || (file.st_mode & S_IWOTH) != 0) return ModuleFile::OthersCanChange;
    // The folder as named and the one the file really is in.
    for (const QString& folder : {QFileInfo(path).absolutePath(),
                                  QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath()}) {
        struct stat dir {};
        if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
            return ModuleFile::OthersCanChange;
        // The sticky bit stops users from renaming or deleting entries they do not own: mode 1777
        // passes this test, 0777 does not.
        const bool othersMayAdd = (dir.st_mode & S_IWOTH) != 0 && (dir.st_mode & S_ISVTX) == 0;
        if (!trusted(dir.st_uid) || othersMayAdd) return ModuleFile::OthersCanChange;
    }
    return ModuleFile::Fine;
}

}  // namespace ui
