#pragma once

#include <QString>

// Local sockets of elevated servers (the Windows named pipes that an elevated program creates).
//
// They lie in a folder that only root may write, so that no other program can put its own
// socket in their place; each socket is named after its server and the user it serves and
// may be connected to by that user alone.
namespace platform {

// "/run/orvane-raduziver", below ORVANE_ROOT when that is set (where that root is too deep
// for a socket address: "/tmp/orvane-" and a hash of the root).
QString privilegedSocketFolder();

// privilegedSocketFolder() + "/" + serverName + "." + userId.
QString privilegedSocketPath(const QString &serverName, unsigned userId);

// The same for the user this process runs as (its real user id).
QString privilegedSocketPath(const QString &serverName);

} // namespace platform
