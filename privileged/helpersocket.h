#pragma once

#include <QString>

// Makes the helper's listening socket at path and returns its descriptor, or -1 with error set.
//
// The socket's folder is made when missing and must belong to this process's user and be
// writable by it alone (so no one else can put a socket of his own in its place); a stale
// socket at path is replaced. The socket is made with mode 0600 and then handed to the user
// served, so that user alone may connect (besides root).
int listenOnPrivilegedSocket(const QString &path, unsigned servedUserId, QString *error);
