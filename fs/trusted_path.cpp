/*
 * Walks a path from "/" one component at a time, keeping an open descriptor for each folder
 * passed, and opens the next name relative to the last of them, so a rename higher up cannot
 * redirect the walk. Names still to visit wait in a queue; a link puts its target's components at
 * the front of it. Enter judges folders before they join the stack, and OpenFile judges the final
 * file on the descriptor it hands out. The two public functions differ only in whether the walk
 * must end at a file or a folder.
 */
#include "trusted_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace fs {

namespace {

// As many links as the kernel follows in one look-up.
constexpr int kMaxLinks = 40;

// Puts the components of path ahead of what is pending, in their own order: "b/./c" before [d]
// gives [b, c, d]. Empty parts and "." are dropped, while ".." is kept for the walk to resolve.
// Pushing to the front reverses the order, hence the backward loop.
void Prepend(std::deque<std::string>* pending, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (*it != ".") pending->push_front(std::move(*it));
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A folder in which someone besides its owner may add, remove or rename entries.
bool OthersMayRename(const struct stat& st) {
    // Mode 0775 counts as open to others and 0755 does not; 01777, as /tmp usually has, passes
    // because of the sticky bit.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

struct Place {
    UniqueFd fd;
    std::string path;
};

class Walk {
public:
    explicit Walk(const Truster& truster) : truster_(truster) {}

    // Walks to the end of path; the last place is stack_.back() when it is a folder, or
    // *last (opened O_PATH) when it is anything else.
    Verdict Run(std::string_view path, bool wantFile, UniqueFd* file, std::string* resolved) {
        if (path.empty()) return {Trust::Missing, std::string(), 0};
        std::deque<std::string> pending;
        Prepend(&pending, path);
        if (path.front() != '/') {
            char here[PATH_MAX];
            // The current folder goes in front of the relative path, so its own folders are judged
            // too: "x/y" in /home/u is walked as home, u, x, y.
            if (!::getcwd(here, sizeof here)) return {Trust::SystemError, ".", errno};
            Prepend(&pending, here);
        }
        if (Verdict v = Enter(UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/");
            !v.Fine())
            return v;
        // Counted over the whole walk, not per component, so links that form a loop end here: 40
        // are followed and the 41st fails.
        int links = 0;
        while (!pending.empty()) {
            const std::string name = std::move(pending.front());
            pending.pop_front();
            if (name == "..") {
                // The place walked through, not whatever ".." leads to now.
                if (stack_.size() > 1) stack_.pop_back();
                continue;
            }
            // This reference dies when stack_ grows or shrinks, so it must not be used after Enter
            // or the resize below; here is a copy of its own.
            const Place& parent = stack_.back();
            const std::string here = Join(parent.path, name);
            // With O_PATH and O_NOFOLLOW a link is opened itself rather than followed, and nothing
            // is opened for reading yet.
            UniqueFd fd(::openat(parent.fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.Valid())
                return {errno == ENOENT ? Trust::Missing : Trust::SystemError, here, errno,
                        pending.empty()};
            struct stat st {};
            if (::fstat(fd.Get(), &st) != 0) return {Trust::SystemError, here, errno};
            if (S_ISLNK(st.st_mode)) {
                if (!truster_.Owns(st.st_uid)) return {Trust::OthersCanChange, here, 0};
                if (++links > kMaxLinks) return {Trust::TooManyLinks, here, ELOOP};
                // Read from the link that was judged, not looked up again by name.
                char target[PATH_MAX];
                // An empty name makes readlinkat read the link behind the descriptor. It adds no
                // terminating zero, and a completely filled buffer may mean a cut-off target, so
                // that is refused.
                const ssize_t got = ::readlinkat(fd.Get(), "", target, sizeof target);
                if (got < 0) return {Trust::SystemError, here, errno};
                if (got == 0 || std::size_t(got) >= sizeof target)
                    return {Trust::SystemError, here, ENAMETOOLONG};
                const std::string_view to(target, std::size_t(got));
                Prepend(&pending, to);
                // An absolute target starts over from the root, which stays on the stack; a
                // relative one goes on from the folder holding the link.
                if (to.front() == '/') stack_.resize(1);
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (Verdict v = Enter(std::move(fd), here, &st); !v.Fine()) {
                    // Nothing pending means the refused folder was the end of the path, even when
                    // a link led to it.
                    v.atEnd = pending.empty();
                    return v;
                }
                continue;
            }
            // Reached only by something that is neither a folder nor a link, which is acceptable
            // only as the last component and when a file is wanted.
            if (!pending.empty() || !wantFile) return {Trust::NotAFolder, here, ENOTDIR};
            if (!S_ISREG(st.st_mode)) return {Trust::NotAFile, here, 0, true};
            return OpenFile(parent, name, here, file, resolved);
        }
        if (wantFile) return {Trust::NotAFile, stack_.back().path, EISDIR, true};
        if (resolved) *resolved = stack_.back().path;
        if (file) *file = std::move(stack_.back().fd);
        return {};
    }

private:
    // Every place on stack_ has passed this check, the root included. known spares a second fstat
    // when the caller already has the result.
    Verdict Enter(UniqueFd fd, const std::string& path, const struct stat* known = nullptr) {
        if (!fd.Valid()) return {Trust::SystemError, path, errno};
        struct stat st {};
        if (known) {
            st = *known;
        } else if (::fstat(fd.Get(), &st) != 0) {
            return {Trust::SystemError, path, errno};
        }
        if (!truster_.Owns(st.st_uid) || OthersMayRename(st))
            return {Trust::OthersCanChange, path, 0};
        stack_.push_back({std::move(fd), path});
        return {};
    }

    Verdict OpenFile(const Place& parent, const std::string& name, const std::string& here,
                     UniqueFd* file, std::string* resolved) {
        // O_NONBLOCK: what stands there may have become a FIFO since it was looked at.
        UniqueFd fd(::openat(parent.fd.Get(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        // A link put there since the first look fails with ELOOP because of O_NOFOLLOW, and is
        // reported as SystemError.
        if (!fd.Valid())
            return {errno == ENOENT ? Trust::Missing : Trust::SystemError, here, errno};
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) return {Trust::SystemError, here, errno};
        // Judged again on the descriptor: this is what will be read.
        if (!S_ISREG(st.st_mode)) return {Trust::NotAFile, here, 0, true};
        // Stricter than for folders: the sticky bit excuses nothing here, so a file with mode 0664
        // is refused.
        if (!truster_.Owns(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return {Trust::OthersCanChange, here, 0, true};
        if (resolved) *resolved = here;
        if (file) *file = std::move(fd);
        return {};
    }

    Truster truster_;
    // From "/" at the bottom to the folder the walk stands in; ".." pops the top but never the
    // root.
    std::vector<Place> stack_;
};

}  // namespace

Truster Truster::Me() { return Truster{::geteuid()}; }

Verdict OpenTrustedFile(std::string_view path, const Truster& truster, UniqueFd* file,
                        std::string* resolved) {
    // Run pushes the root without clearing stack_ first, so each Walk serves a single run.
    return Walk(truster).Run(path, true, file, resolved);
}

Verdict OpenTrustedFolder(std::string_view path, const Truster& truster, UniqueFd* folder,
                          std::string* resolved) {
    return Walk(truster).Run(path, false, folder, resolved);
}

}  // namespace fs
