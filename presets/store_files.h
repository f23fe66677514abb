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
    qint64 size = 0;
    QByteArray header;  // its first 100 bytes (fewer when it is shorter), read without SQLite
};

StorePath InspectStorePath(const QString& path);

// The folder as the system reaches it: every link on the way resolved, so that a home, a
// configuration folder or a store folder reached through a link is the same place as its
// target. The path unchanged while it does not exist yet.
QString ResolvedDirectory(const QString& dir);

// What on the way from "/" to the folder dir (links followed as the system does) another user
// could change: a folder, or a link, in another user's hands or writable by others without
// being sticky. Empty when nothing is, also when the folder does not exist yet (it will be
// made private).
QString OthersCanChangeFolder(const QString& dir);

// Whether anything at all stands at path (a file, a link, even a dangling one, a FIFO …).
bool Exists(const QString& path);

// Creates the missing directories of dirPath, owner-only. false when one could not be made or
// something on the way is not a directory.
bool MakePrivateDirs(const QString& dirPath);

// Creates path as a new empty file, owner read and write only; false when it exists already
// or cannot be made. Never follows a link.
bool CreatePrivateFile(const QString& path);

// Moves from to a new name "<from><suffix>" (adding "-2", "-3" … when taken), never replacing
// a file. The new name, or empty when it could not be moved.
QString MoveAside(const QString& from, const QString& suffix);

// The same for a file and those of its companions "<from><companion>" that stand beside it
// (a database's journal, write-ahead log and shared memory), which follow it to
// "<new name><companion>" so that they stay together. *whole is false when a companion could
// not follow. The file's new name, or empty when it could not be moved (then nothing was).
QString MoveAsideTogether(const QString& from, const QString& suffix, const QStringList& companions,
                          bool* whole);

}  // namespace presets
