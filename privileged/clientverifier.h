#pragma once

#include "privileged/useraccess.h"

#include <QString>

#include <atomic>
#include <memory>

namespace xqj::common::security {
class PeerBinding;
}

// Who may use the helper: a process of the user it serves, bound to its connection (it holds
// its end itself, close-on-exec, and is not traced), whose executable is no larger than a
// program of the maker's and carries a valid signature of the expected signer, and which was
// not started with loader variables that make it load code of someone else's choice.
struct ClientCheck
{
    ServedUser servedUser; // whose rights the signature beside the executable is read with
    QString trustAnchorFile;
    QString signerName;
    qint64 maxExecutableBytes = 0;
};

struct ClientVerdict
{
    std::shared_ptr<const xqj::common::security::PeerBinding> binding; // set when verified
    qint64 pid = 0;
    QString path;    // the client's executable
    QString refusal; // why not, for the log; empty when verified or when the process went
};

// Checks the process at the other end of a connected local socket. Reads the client's files
// and /proc and may take a while: run it on a worker thread. When stop becomes true the check
// of the signature ends early (refused).
ClientVerdict verifyClient(int socketFd, const ClientCheck &check, const std::atomic<bool> &stop);
