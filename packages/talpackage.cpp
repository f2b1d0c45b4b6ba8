/*
 * Gives CopyPackage its room-pack details; every folder answer comes from the one setting read by
 * roomPackFolder.
 */
#include "packages/talpackage.h"

#include "base/globalsettings.h"
#include "base/pathhelpers.h"

#include <QCoreApplication>

TALPackage::TALPackage(const QString &path, const QByteArray &text)
    : CopyPackage(path, text, QStringLiteral("Orvane TAL Pro"))
{}

TALPackage::~TALPackage()
{
    // Done in this destructor because virtual calls no longer reach this class's overrides once it
    // has finished.
    stopWorker();
}

QString TALPackage::roomPackFolder()
{
    // Opened on each call, so no folder is kept in the object.
    GlobalSettings store(false, "XQJ", QCoreApplication::organizationDomain().toStdString(), "Orvane TAL Pro");
    const QString fallback = joinPath(commonAppDataFolder(), QStringLiteral("XQJ/Orvane TAL Pro"));
    // The key the player-folder registration writes (section "tal").
    return QString::fromStdString(store.get("tal/roompackFolder", fallback.toStdString()));
}

QStringList TALPackage::contentFolders()
{
    return {roomPackFolder()};
}

// Does nothing: contentFolders reports only the folder from the settings.
void TALPackage::registerContentFolder(const QString &) {}

QString TALPackage::lastInstallDir()
{
    return roomPackFolder();
}

QStringList TALPackage::productNames()
{
    return {QStringLiteral("Orvane TAL Pro"), QStringLiteral("Orvane TAL Pro 24")};
}

QString TALPackage::typeName()
{
    return QStringLiteral("roompack");
}
