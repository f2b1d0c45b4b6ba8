/*
 * Turns a Windows-style key path into a QSettings object on the INI file of its hive.
 * openRegistryKey parses the path, gets the file from registryHiveFile and enters the key's group;
 * registrySubkeys builds on it. The folder is worked out anew at each call from the override root,
 * the environment or the process-wide value of setLocalMachineFolder, so an object that is already
 * open keeps its file when these change.
 */
#include "platform/registry.h"

#include "platform/systemfolders.h"

#include <QDir>
#include <QFile>

namespace platform {
namespace {

constexpr QLatin1StringView registryFolder("orvane-registry");

QString userConfigFolder()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/home/.config");
    // An unset variable stays empty through cleanPath. A relative value is passed over too, so the
    // store never depends on the working directory.
    const QString configHome = QDir::cleanPath(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")));
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome))
        return configHome;
    const QString home = QDir::cleanPath(QFile::decodeName(qgetenv("HOME")));
    // The empty result travels up: registryHiveFile then returns an empty name and openRegistryKey
    // returns null.
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || home == QLatin1String("/"))
        return {};
    return home + QStringLiteral("/.config");
}

// The system config folder is fixed rather than taken from $XDG_CONFIG_DIRS: the install
// helper runs under pkexec with a cleaned environment and must find the same file as the
// program.
QString &localMachineFolder()
{
    static QString folder;
    return folder;
}

QString systemConfigFolder()
{
    // A folder set for this process wins even over the override root. With neither, overrideRoot()
    // is empty and the path is plain "/etc/xdg".
    if (!localMachineFolder().isEmpty())
        return localMachineFolder();
    return overrideRoot() + QStringLiteral("/etc/xdg");
}

} // namespace

std::optional<RegistryKeyPath> parseRegistryKeyPath(const QString &windowsKeyPath)
{
    QString path = windowsKeyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "HKLM\SOFTWARE\\XQJ" gives the parts HKLM, SOFTWARE and XQJ: the first picks the hive, the
    // rest join to the key "SOFTWARE/XQJ".
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;

    RegistryKeyPath result;
    const QString hive = parts.takeFirst();
    if (hive.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0
        || hive.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) == 0) {
        result.hive = RegistryHive::CurrentUser;
    } else if (hive.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0
               || hive.compare(QLatin1String("HKLM"), Qt::CaseInsensitive) == 0) {
        result.hive = RegistryHive::LocalMachine;
    } else {
        return std::nullopt;
    }
    result.key = parts.join(QLatin1Char('/'));
    return result;
}

void setLocalMachineFolder(const QString &folder)
{
    localMachineFolder() = folder;
}

QString registryHiveFile(RegistryHive hive)
{
    const QString folder = hive == RegistryHive::LocalMachine ? systemConfigFolder() : userConfigFolder();
    if (folder.isEmpty())
        return {};
    const QLatin1StringView name = hive == RegistryHive::LocalMachine ? QLatin1StringView("HKEY_LOCAL_MACHINE.ini")
                                                                      : QLatin1StringView("HKEY_CURRENT_USER.ini");
    return folder + QLatin1Char('/') + registryFolder + QLatin1Char('/') + name;
}

std::unique_ptr<QSettings> openRegistryKey(const QString &windowsKeyPath)
{
    const std::optional<RegistryKeyPath> path = parseRegistryKeyPath(windowsKeyPath);
    if (!path)
        return nullptr;
    const QString file = registryHiveFile(path->hive);
    if (file.isEmpty())
        return nullptr;
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // A sync that cannot replace the file in one step fails and shows in status(), rather than
    // writing in place and risking a half-written hive.
    settings->setAtomicSyncRequired(true);
    if (!path->key.isEmpty())
        settings->beginGroup(path->key);
    return settings;
}

QStringList registrySubkeys(const QString &windowsKeyPath)
{
    const std::unique_ptr<QSettings> key = openRegistryKey(windowsKeyPath);
    if (!key)
        return {};
    // Direct children only: a group "A/B" below the key shows up as "A".
    QStringList names = key->childGroups();
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace platform
