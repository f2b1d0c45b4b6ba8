#include "platform/privilegedsocket.h"

#include "platform/systemfolders.h"

#include <QCryptographicHash>

#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// Room for a server name and a user id behind the folder within a socket address.
constexpr qsizetype longestName = 32;

} // namespace

QString privilegedSocketFolder()
{
    const QString root = overrideRoot();
    const QString folder = root + QStringLiteral("/run/orvane-raduziver");
    if (root.isEmpty() || folder.toLocal8Bit().size() + longestName < qsizetype(sizeof(sockaddr_un::sun_path)))
        return folder;
    // Scratch roots deep in a build tree are too long for a socket address: a short folder of
    // that root's own.
    const QByteArray hash = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("/tmp/orvane-") + QString::fromLatin1(hash);
}

QString privilegedSocketPath(const QString &serverName, unsigned userId)
{
    return privilegedSocketFolder() + QLatin1Char('/') + serverName + QLatin1Char('.') + QString::number(userId);
}

QString privilegedSocketPath(const QString &serverName)
{
    return privilegedSocketPath(serverName, unsigned(::getuid()));
}

} // namespace platform
