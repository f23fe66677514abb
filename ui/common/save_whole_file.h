#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cerrno>

namespace ui {

// Writes bytes to path whole or not at all: an earlier file of that name stays until the new
// one is complete. 0 when written, else the system's error number of the step that failed,
// taken right after it for core::FileErrorReason: Qt's own text for it is English, and says
// "Unknown error" over a file-size limit.
inline int SaveWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    const auto failed = [] { return errno != 0 ? errno : EIO; };
    errno = 0;
    // Unbuffered: the write is the system's own, and so is the error number it leaves.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed();
    errno = 0;
    if (file.write(bytes) != bytes.size()) return failed();
    errno = 0;
    if (!file.commit()) return failed();
    return 0;
}

}  // namespace ui
