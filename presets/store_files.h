#pragma once

#include <QString>

namespace presets {

// What stands at a store path, judged without opening anything that could block (a FIFO, a
// device) and without following a link further than to see where it leads.
struct StorePath {
    enum class Kind {
        Missing,  // nothing there (and not a dangling link): the program may create the file
        File,     // a regular file of this user (directly or through a link)
        Refused,  // anything else: not to be opened, created, renamed or written
    };
    Kind kind = Kind::Missing;
    QString file;                // the regular file itself (the link's target for a link)
    bool ownerWritable = false;  // the owner's write bit: a file the user made read-only stays so
};

StorePath InspectStorePath(const QString& path);

// Creates the missing directories of dirPath, owner-only. false when one could not be made or
// something on the way is not a directory.
bool MakePrivateDirs(const QString& dirPath);

// Creates path as a new empty file, owner read and write only; false when it exists already
// or cannot be made. Never follows a link.
bool CreatePrivateFile(const QString& path);

// Moves from to a new name "<from><suffix>" (adding "-2", "-3" … when taken), never replacing
// a file. The new name, or empty when it could not be moved.
QString MoveAside(const QString& from, const QString& suffix);

// What identifies a file's present contents without reading them: device, inode, size, and
// the modification and change times to the nanosecond. Any write changes the change time, and
// no program can set it back. Empty when the path cannot be examined.
QByteArray FileIdentity(const QString& path);

// Replaces the small file at path with text, owner read and write only, never through a link
// nor over anything that is not this user's regular file; false when it could not.
bool ReplacePrivateFile(const QString& path, const QByteArray& text);

}  // namespace presets
