#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The registry hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE as settings stores.
//
// Each hive is one INI file: HKEY_CURRENT_USER below the user's config folder
// ($XDG_CONFIG_HOME), HKEY_LOCAL_MACHINE below the system config folder (/etc/xdg); with
// ORVANE_ROOT set, ROOT/home/.config and ROOT/etc/xdg. A registry key is a group of that file
// whose path is the key path word for word ("SOFTWARE/XQJ/XQJ-Foo"); its values
// are the group's keys and its subkeys the group's child groups.
//
// The files are read and written through QSettings, which locks the file and merges on every
// sync, so the program and its install helper may write the same hive at the same time.
namespace platform {

enum class RegistryHive {
    CurrentUser,  // HKEY_CURRENT_USER, HKCU
    LocalMachine, // HKEY_LOCAL_MACHINE, HKLM
};

// A key path split into its hive and its key below the hive.
struct RegistryKeyPath
{
    RegistryHive hive = RegistryHive::CurrentUser;
    QString key; // "/"-separated, no leading or trailing "/", empty for the hive itself
};

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\..." (or with "/", or "HKLM\..."); hive names compare
// without regard to case, key names are kept as written, repeated separators count as one.
// Empty for any other hive and for an empty path.
std::optional<RegistryKeyPath> parseRegistryKeyPath(const QString &windowsKeyPath);

// Puts the HKEY_LOCAL_MACHINE file below folder (in place of the system config folder) for
// this process; empty restores the default. For a helper that is told where the store is.
void setLocalMachineFolder(const QString &folder);

// The INI file of a hive; empty when its folder cannot be determined.
QString registryHiveFile(RegistryHive hive);

// The key as settings, positioned in the key's group, the way the Windows code would open
// QSettings("HKEY_LOCAL_MACHINE\\SOFTWARE\\...", QSettings::NativeFormat): value() reads a
// value, childKeys() lists the values, childGroups() the subkeys, remove("") clears the key.
// Null when the path names no supported hive or the hive's file cannot be placed. Writes reach
// the file on sync() or when the object is destroyed; status() tells whether they did.
std::unique_ptr<QSettings> openRegistryKey(const QString &windowsKeyPath);

// The names of the subkeys of a key (uninstall entries, VKS product keys), sorted without regard to case; empty when
// the key does not exist.
QStringList registrySubkeys(const QString &windowsKeyPath);

} // namespace platform
