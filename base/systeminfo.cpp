#include "base/systeminfo.h"

#include "platform/storagedevice.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

QByteArray machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.read(256).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

} // namespace

QByteArray systemId()
{
    QByteArray serial;
    if (const std::optional<platform::StorageDevice> disk = platform::storageDeviceOfPath(QStringLiteral("/")))
        serial = disk->serial;
    if (serial.isEmpty())
        serial = machineId();
    return QCryptographicHash::hash(serial, QCryptographicHash::Sha256).toHex().left(8);
}
