#include "platform/privilegedsocket.h"

#include "platform/systemfolders.h"

#include <unistd.h>

namespace platform {

QString privilegedSocketFolder()
{
    return overrideRoot() + QStringLiteral("/run/orvane-raduziver");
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
