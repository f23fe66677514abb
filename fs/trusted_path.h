#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace fs {

// What a walk from "/" found. Everything the program runs or keeps its data in must be out of
// other users' reach: each folder on the way owned by the system (root) or the user and
// writable by no one else unless it is sticky (then no one else may move or delete what is
// in it), as OpenSSH and sudo judge their files; each link owned by the same and its target
// walked by the same rule; and a file owned by the same and writable by neither group nor
// others.
enum class Trust {
    Fine,
    Missing,          // "where" does not exist; everything above it passed
    NotAFolder,       // "where" is on the way but not a folder
    NotAFile,         // the end is not a regular file
    OthersCanChange,  // "where" (a folder, link or the file) is in another user's reach
    TooManyLinks,     // links that lead to links, more than the system follows
    SystemError,      // "where" could not be looked at: error
};

struct Verdict {
    Trust trust = Trust::Fine;
    std::string where;   // the absolute path of what failed, as walked (links resolved)
    int error = 0;       // the system's error number for SystemError
    bool atEnd = false;  // what failed is the file or folder asked for, not the way to it

    bool Fine() const { return trust == Trust::Fine; }
};

// Who is trusted besides the system: the effective user unless a test says otherwise.
struct Truster {
    uid_t user;
    static Truster Me();
    bool Owns(uid_t owner) const { return owner == 0 || owner == user; }
};

// Opens the regular file at path for reading (O_RDONLY | O_NOFOLLOW | O_CLOEXEC, never
// blocking on a FIFO or a device), walking to it one component at a time from "/" so that
// every folder, link and the file are judged as they are opened: what passed is what *file
// reads. A relative path is taken from the current folder. *resolved is the walked path.
Verdict OpenTrustedFile(std::string_view path, const Truster& truster, UniqueFd* file,
                        std::string* resolved = nullptr);

// The same for a folder: *folder (when given) is the folder itself, opened only as a place
// (O_PATH), *resolved its path with every link resolved.
Verdict OpenTrustedFolder(std::string_view path, const Truster& truster, UniqueFd* folder = nullptr,
                          std::string* resolved = nullptr);

}  // namespace fs
