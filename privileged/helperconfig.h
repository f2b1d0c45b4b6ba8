#pragma once

#include "privileged/useraccess.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the install helper serves and checks, from its build settings and the system; in a run
// as the same user (tests, local trials) its options may set each of them.
struct HelperConfig
{
    QString socketPath;
    QStringList allowedRoots; // cleaned, no trailing "/"
    QString vst2Folder;       // the default VST2 folder, below which folders may be made too
    QString trustAnchorFile;
    QString signerName;                     // the display name a client's and a setup's signer must carry
    QString setupFolder;                    // where setups are copied and checked before they run
    QString registryFolder;                 // folder of the HKEY_LOCAL_MACHINE store; empty for the default
    unsigned servedUserId = 0;              // the user whose program may connect
    ServedUser servedUser;                  // the same user with his groups, whose rights setups are opened with
    bool elevated = false;                  // started through pkexec
    qint64 maxSetupBytes = qint64(2) << 30; // the largest setup copied and run
    qint64 maxClientExecutableBytes = qint64(1) << 30; // the largest client executable checked
};

// Reads the options from the program's arguments. Started through pkexec (PKEXEC_UID is set),
// the helper serves the user who called it and takes no option at all. Empty, with error set,
// for an unknown or refused option.
std::optional<HelperConfig> helperConfig(const QStringList &arguments, QString *error);

// The two folders below which "writefile" and "deletefile" may act: the VKS service-hub
// folder and the products data folder.
QStringList defaultAllowedRoots();
