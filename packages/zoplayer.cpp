/*
 * Gives the package types one place to reach the player's settings: the folder list goes through
 * the shared bank-directory helpers, while the last install folder is read and written directly in
 * the INI store.
 */
#include "packages/zoplayer.h"

#include "base/globalsettings.h"
#include "base/playersettings.h"

#include <QSettings>

#include <stdexcept>

namespace zoplayer {

namespace {

QString storePath()
{
    return GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("xqjdirs1"));
}

} // namespace

QStringList productNames()
{
    return {QStringLiteral("Orvane ZO Player"), QStringLiteral("Orvane ZO Player Pro")};
}

QStringList contentFolders()
{
    return readZoBankDirs();
}

void registerContentFolder(const QString &folder)
{
    QString error;
    if (!addZoBankDir(folder, &error)) {
        // Callers show the exception text, so a failure that came without one gets a message
        // naming the folder.
        if (error.isEmpty())
            error = QStringLiteral("Could not register folder: ") + folder;
        throw std::runtime_error(error.toStdString());
    }
}

QString lastInstallDir()
{
    const QSettings settings(storePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("lastInstallDir")).toString();
}

bool storeLastInstallDir(const QString &folder)
{
    QSettings settings(storePath(), QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    if (settings.status() != QSettings::NoError)
        return false; // a store that did not parse is not rewritten
    settings.setValue(QStringLiteral("lastInstallDir"), folder);
    // setValue() only changes memory; the write happens here, so the status is meaningful only
    // afterwards.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace zoplayer
