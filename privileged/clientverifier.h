#pragma once

#include <QString>

// Who may use the helper: a process of the user it serves whose executable carries a valid
// signature of the expected signer.
struct ClientCheck
{
    unsigned servedUserId = 0;
    QString trustAnchorFile;
    QString signerName;
};

// Checks the process at the other end of a connected local socket: its user (SO_PEERCRED)
// and the signature of the executable it runs, pinned through /proc/PID/exe. Failures of the
// user or the signature are logged with the process id and the executable's path.
bool verifyClient(qintptr socketDescriptor, const ClientCheck &check);
