#pragma once

#include <QString>

// Folders reached below a trusted folder without following symbolic links and without leaving
// it, whatever a user who can write below that folder puts there meanwhile.
//
// Where the kernel has openat2, a path is resolved in one call with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS; elsewhere (and for folders still to be made) one name at a time with
// O_NOFOLLOW, each step relative to the folder opened before.
namespace platform {

enum class BeneathResolution {
    Best,          // openat2 when the kernel has it
    ComponentWalk, // one name at a time
};

// Opens the folder at relative below the open folder rootFd: read-only, close-on-exec.
// relative holds names separated by "/" (repeated separators count as one); empty names the
// root itself; "." and ".." are refused (EINVAL). With create, missing folders are made with
// mode 0755. Returns the descriptor, or -1 with errno set (ELOOP when a name on the way is a
// symbolic link, ENOENT when one is missing, ENOTDIR when one is no folder).
int openFolderBeneath(int rootFd, const QString &relative, bool create,
                      BeneathResolution resolution = BeneathResolution::Best);

// Whether name is one plain file name: not empty, no "/", no NUL, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace platform
