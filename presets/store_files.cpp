/*
 * Inspects, creates and renames a store's files through direct POSIX calls, keeping no state
 * between calls. Inspection starts from refusal and reports a usable file only once every check
 * has passed. Creation and renaming let the kernel test that a name is free in the same step that
 * takes it, so a file appearing meanwhile is not overwritten. Failures come back as false, an
 * empty string or a Refused kind, not as exceptions.
 */
#include "store_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "trusted_path.h"

namespace presets {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool OursAndRegular(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

StorePath InspectStorePath(const QString& path) {
    StorePath result;
    const QByteArray name = Native(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        // Only ENOENT counts as missing; with EACCES, say, something may stand there, so the path
        // is refused.
        result.kind = errno == ENOENT ? StorePath::Kind::Missing : StorePath::Kind::Refused;
        return result;
    }
    result.kind = StorePath::Kind::Refused;
    QByteArray file = name;
    if (S_ISLNK(st.st_mode)) {
        // A link is followed only to a regular file of this user; a dangling one creates nothing.
        char* resolved = ::realpath(name.constData(), nullptr);
        // A dangling link ends here as Refused, not Missing, although its target does not exist.
        if (!resolved) return result;
        file = resolved;
        ::free(resolved);
        // Replaces the link's own data in st with the target's, which the checks below compare
        // against.
        if (::lstat(file.constData(), &st) != 0) return result;
    }
    if (!OursAndRegular(st)) return result;
    // Opened without blocking and without following a link, and checked again on the open
    // descriptor: what was judged is what is there.
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat opened {};
    // Equal device and inode numbers tie the descriptor to the file lstat judged; another file
    // renamed into place between the two calls would differ.
    const bool same = ::fstat(fd, &opened) == 0 && OursAndRegular(opened) &&
                      opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    if (same) {
        char header[100];
        const ssize_t got = ::pread(fd, header, sizeof header, 0);
        // A 40-byte file gives a 40-byte header; an empty file or a failed read gives an empty
        // one, and the kind is still File.
        result.header = QByteArray(header, got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    if (!same) return result;
    result.kind = StorePath::Kind::File;
    result.file = QFile::decodeName(file);
    result.ownerWritable = (opened.st_mode & S_IWUSR) != 0;
    result.size = qint64(opened.st_size);
    return result;
}

QString ResolvedDirectory(const QString& dir) {
    char* resolved = ::realpath(Native(dir).constData(), nullptr);
    if (!resolved) return dir;
    const QString real = QFile::decodeName(resolved);
    ::free(resolved);
    return real;
}

QString OthersCanChangeFolder(const QString& dir) {
    const fs::Verdict verdict = fs::OpenTrustedFolder(
        Native(QDir::cleanPath(QFileInfo(dir).absoluteFilePath())).toStdString(),
        fs::Truster::Me());
    // Every other verdict yields an empty string too, so empty means only that this one was not
    // given.
    if (verdict.trust != fs::Trust::OthersCanChange) return {};
    return QFile::decodeName(QByteArray::fromStdString(verdict.where));
}

bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 || errno != ENOENT;
}

bool MakePrivateDirs(const QString& dirPath) {
    QStringList missing;
    QString dir = QDir::cleanPath(QFileInfo(dirPath).absoluteFilePath());
    // Climbs until something exists: for /a/b/c with only /a present, missing becomes /a/b,
    // /a/b/c, parents first as mkdir needs.
    for (;;) {
        struct stat st {};
        if (::stat(Native(dir).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            break;
        }
        if (errno != ENOENT) return false;
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir) break;
        dir = parent;
    }
    for (const QString& d : std::as_const(missing)) {
        // EEXIST is accepted because another process may have made the directory since the climb;
        // the final stat rejects anything that is not a directory.
        if (::mkdir(Native(d).constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(Native(dirPath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreatePrivateFile(const QString& path) {
    const int fd = ::open(Native(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

QString MoveAside(const QString& from, const QString& suffix) {
    for (int n = 1; n < 100; ++n) {
        const QString to = from + suffix + (n > 1 ? u'-' + QString::number(n) : QString());
        // A separate existence test would leave a gap before the rename. Only EEXIST leads to the
        // next name, up to "-99"; other errors would recur, so they end the search.
        if (::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(),
                        RENAME_NOREPLACE) == 0)
            return to;
        if (errno != EEXIST) return {};
    }
    return {};
}

QString MoveAsideTogether(const QString& from, const QString& suffix, const QStringList& companions,
                          bool* whole) {
    *whole = true;
    QStringList present;
    for (const QString& c : companions)
        if (Exists(from + c)) present.append(c);
    for (int n = 1; n < 100; ++n) {
        const QString to = from + suffix + (n > 1 ? u'-' + QString::number(n) : QString());
        // A name whose companions' names are free too, so that none of them lands elsewhere.
        if (std::any_of(present.cbegin(), present.cend(),
                        [&to](const QString& c) { return Exists(to + c); }))
            continue;
        // The main file goes first, so when it cannot move, its companions have not been touched.
        if (::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(),
                        RENAME_NOREPLACE) != 0) {
            if (errno != EEXIST) return {};
            continue;
        }
        // A companion that fails is left behind and the others are still tried; nothing is rolled
        // back.
        for (const QString& c : std::as_const(present)) {
            if (::renameat2(AT_FDCWD, Native(from + c).constData(), AT_FDCWD,
                            Native(to + c).constData(), RENAME_NOREPLACE) != 0)
                *whole = false;
        }
        return to;
    }
    // *whole is still true here, so a caller must test the returned name first.
    return {};
}

}  // namespace presets
