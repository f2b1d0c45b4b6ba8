/*
 * Binds the generic copy installer to one content type by supplying its names and default folder,
 * and leaves the content folder handling to zoplayer.
 */
#include "packages/corvanelpackage.h"

#include "packages/zoplayer.h"

CorvanelPackage::CorvanelPackage(const QString &path, const QByteArray &text)
    : CopyPackage(path, text, QStringLiteral("Orvane Corvanel"))
{}

CorvanelPackage::~CorvanelPackage()
{
    // Joined here, while this class's overrides still exist; the base destructor would be too
    // late.
    stopWorker();
}

QStringList CorvanelPackage::contentFolders()
{
    return zoplayer::contentFolders();
}

void CorvanelPackage::registerContentFolder(const QString &folder)
{
    zoplayer::registerContentFolder(folder);
}

QString CorvanelPackage::lastInstallDir()
{
    return zoplayer::lastInstallDir();
}

QStringList CorvanelPackage::productNames()
{
    return {QStringLiteral("Orvane Corvanel Player")};
}

QString CorvanelPackage::typeName()
{
    return QStringLiteral("corvanel");
}
