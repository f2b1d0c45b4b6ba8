#include "privileged/clientverifier.h"

#include "platform/codesignature.h"

#include <QLoggingCategory>

#include <sys/socket.h>
#include <sys/types.h>

Q_LOGGING_CATEGORY(lcClients, "orv.installhelper.clients")

bool verifyClient(qintptr socketDescriptor, const ClientCheck &check)
{
    if (socketDescriptor < 0)
        return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer
        || peer.pid <= 0)
        return false;

    QString path;
    const platform::CodeSignature signature = platform::verifyProcessCodeSignature(peer.pid, check.trustAnchorFile, &path);
    if (path.isEmpty())
        return false;   // the process is gone
    if (unsigned(peer.uid) != check.servedUserId) {
        qCWarning(lcClients).noquote() << "Client verification failed for PID" << peer.pid << "path:" << path
                                       << "(user" << peer.uid << "is not the user served)";
        return false;
    }
    if (!signature.isValid() || signature.signerName != check.signerName) {
        qCWarning(lcClients).noquote() << "Client verification failed for PID" << peer.pid << "path:" << path << "("
                                       << (signature.isValid() ? QStringLiteral("signed by ") + signature.signerName
                                                               : signature.errorText)
                                       << ")";
        return false;
    }
    return true;
}
