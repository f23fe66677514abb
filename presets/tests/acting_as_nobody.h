#pragma once

// Permission bits stop every user but root, and the test suite runs as root on CI. The rows
// that permission bits decide therefore act, while this lives, as the unprivileged user
// "nobody" on a folder handed to that user: the effective user and group change, the real and
// saved ones stay root, so the test takes root back (and the folder) when it ends. For a test
// that does not run as root nothing changes: it is unprivileged already.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace presets_testing {

class ActingAsNobody {
public:
    explicit ActingAsNobody(const QString& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        changed_ = true;
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        groups_.resize(std::size_t(::getgroups(0, nullptr)));
        groups_.resize(std::size_t(::getgroups(int(groups_.size()), groups_.data())));
        group_ = ::getegid();
        // Only a folder nobody can reach tests anything: otherwise every write would fail for
        // that reason, whatever the store does.
        ok_ = GiveFolderTo(uid, gid) && ::setgroups(0, nullptr) == 0 && ::setegid(gid) == 0 &&
              ::seteuid(uid) == 0 &&
              ::faccessat(AT_FDCWD, QFile::encodeName(folder_).constData(), R_OK | W_OK | X_OK,
                          AT_EACCESS) == 0;
    }

    ~ActingAsNobody() {
        if (!changed_) return;
        // Every later row counts on being root again.
        if (::seteuid(0) != 0 || ::setegid(group_) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            qFatal("could not take back the root user and groups");
        // Changing the effective user made the process undumpable; a crash should dump again.
        ::prctl(PR_SET_DUMPABLE, 1);
        if (!GiveFolderTo(0, group_))
            qWarning("could not give %s back to root", qPrintable(folder_));
    }

    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

    // The folder is nobody's and nobody may read, write and enter it.
    bool ok() const { return ok_; }

private:
    bool GiveFolderTo(uid_t uid, gid_t gid) const {
        bool all = ::lchown(QFile::encodeName(folder_).constData(), uid, gid) == 0;
        QDirIterator it(folder_,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && all;
        return all;
    }

    QString folder_;
    bool changed_ = false;  // root handed the folder over and acts as nobody
    gid_t group_ = 0;
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

}  // namespace presets_testing
