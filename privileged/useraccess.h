#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

// The user the helper serves, and files opened with that user's rights rather than the
// helper's own: what the user could not open himself, the helper does not open for him either.
struct ServedUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups

    // The user with that id as the user database knows him; a user without an entry has his id
    // as group and no supplementary groups.
    static ServedUser lookUp(uid_t uid);
};

// Opens path (flags as for open(2); O_CLOEXEC is added) with the user's rights: on a thread of
// its own whose file-system user, group and supplementary groups are the user's. Where this
// process runs as that user already, a plain open. The descriptor, or -1 with *error set to
// the errno of the open.
int openAsUser(const QByteArray &path, int flags, const ServedUser &user, int *error);

// The whole of a regular file of at most limit bytes, opened with the user's rights; false
// with why set otherwise.
bool readSmallFileAsUser(const QByteArray &path, const ServedUser &user, qint64 limit, QByteArray *content,
                         QString *why);
