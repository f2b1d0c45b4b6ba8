#pragma once

#include <QString>

#include <functional>

// File moves and copies for the library tasks, in the forms that lose nothing: a rename that
// never replaces a file, and a copy into a file that did not exist before.
namespace platform {

struct FileOpResult
{
    enum Code {
        Ok,
        TargetExists, // a file or folder of the target's name is in the way
        CrossDevice,  // a rename between two file systems: copy instead
        SourceMissing,
        Stopped, // the caller's callback asked to stop
        Failed,
    };
    Code code = Ok;
    QString errorText; // the system's text for Failed

    explicit operator bool() const { return code == Ok; }
};

// Renames a file or folder; an existing entry at to makes it fail with TargetExists and stays.
FileOpResult renameNoReplace(const QString &from, const QString &to);

// Renames a file over whatever file has the name to (an atomic replacement).
FileOpResult renameReplacing(const QString &from, const QString &to);

// What a copy is made for.
enum class CopyPurpose {
    Copy,
    // The source is removed once the copy is synced: the source's cached pages are let go
    // behind the copy and the copy's pages go to storage while it runs, so the sync before the
    // removal finds little left to write.
    Move,
};

// Copies a regular file's bytes, permission bits and modification time into the new file to,
// which must not exist (TargetExists otherwise). keepGoing is called with the bytes copied so
// far after each block; false stops the copy. A copy that fails or stops removes its target;
// a copy that succeeds has every byte of the source (a source that changes size fails).
FileOpResult copyFileContents(const QString &from, const QString &to, const std::function<bool(qint64)> &keepGoing = {},
                              CopyPurpose purpose = CopyPurpose::Copy);

// Whether two files have the same bytes (false when either cannot be read).
bool sameFileContents(const QString &a, const QString &b);

// Writes everything of the file system that holds path to its storage; false on failure.
bool syncFileSystem(const QString &path);

} // namespace platform
