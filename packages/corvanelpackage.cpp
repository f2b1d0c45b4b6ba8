#include "packages/corvanelpackage.h"

#include "base/globalsettings.h"
#include "base/playersettings.h"

#include <QSettings>

#include <stdexcept>

CorvanelPackage::CorvanelPackage(const QString &path, const QByteArray &text)
    : CopyPackage(path, text, QStringLiteral("Orvane Corvanel"))
{
}

CorvanelPackage::~CorvanelPackage()
{
    stopWorker();
}

QStringList CorvanelPackage::contentFolders()
{
    return readZoBankDirs();
}

void CorvanelPackage::registerContentFolder(const QString &folder)
{
    QString error;
    if (!addZoBankDir(folder, &error)) {
        if (error.isEmpty())
            error = QStringLiteral("Could not register folder: ") + folder;
        throw std::runtime_error(error.toStdString());
    }
}

QString CorvanelPackage::lastInstallDir()
{
    const QSettings settings(GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("xqjdirs1")),
                             QSettings::IniFormat);
    return settings.value(QStringLiteral("lastInstallDir")).toString();
}

QStringList CorvanelPackage::productNames()
{
    return {QStringLiteral("Orvane Corvanel Player")};
}

QString CorvanelPackage::typeName()
{
    return QStringLiteral("corvanel");
}
