#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

namespace cli {
namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows links to the file they lead to, whether it exists or not, as writing through the
// link would; 0, or the errno of a link that cannot be followed.
int FollowLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {  // the kernel's own limit
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
    }
    return ELOOP;
}

std::string RandomSuffix() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        v = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
            static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&v);
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i, v /= 36) s.push_back(kDigits[v % 36]);
    return s;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {}

ReplacedFile::~ReplacedFile() { Discard(); }

bool ReplacedFile::Fail(int error) {
    error_ = error;
    Discard();
    return false;
}

void ReplacedFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReplacedFile::Open() {
    if (const int e = FollowLinks(path_)) return Fail(e);
    struct stat old {};
    const bool exists = ::stat(path_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return Fail(EISDIR);
    // A file the user may not write is not replaced behind its back.
    if (exists && ::access(path_.c_str(), W_OK) != 0) return Fail(errno);
    // Until it has the old file's permissions, nobody else may read the new one.
    if (!OpenNew(exists ? 0600 : 0666)) return false;
    if (exists) {
        // What the user gave the old file: its owner where that can be kept, its permissions.
        [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
        if (::fchmod(fd_, old.st_mode & 0777) != 0) return Fail(errno);
    }
    return true;
}

bool ReplacedFile::OpenNew(mode_t mode) {
    const std::string folder = DirectoryOf(path_);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Naming it at the end goes through /proc; without that, or without O_TMPFILE on this file
    // system, it gets a hidden name of its own from the start.
    if (fd_ >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd_)).c_str(), F_OK) != 0) {
        ::close(fd_);
        fd_ = -1;
        errno = EOPNOTSUPP;
    }
    if (fd_ >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = folder + "/." + NameOf(path_) + "." + RandomSuffix();
        fd_ =
            ::open(temporary_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int e = errno;
            temporary_.clear();  // not ours
            return Fail(e);
        }
    }
    return true;
}

bool ReplacedFile::Write(const char* data, std::size_t n) {
    if (fd_ < 0) return false;
    while (n > 0) {
        const ssize_t put = ::write(fd_, data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool ReplacedFile::Commit() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) != 0) return Fail(errno);
    const std::string folder = DirectoryOf(path_);
    for (int attempt = 0; temporary_.empty(); ++attempt) {
        const std::string name = folder + "/." + NameOf(path_) + "." + RandomSuffix();
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
        } else if (errno != EEXIST || attempt == 100) {
            return Fail(errno);
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(errno);
    temporary_.clear();
    // The new name on disk too, so that a power cut after the end does not bring back the old.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace cli
