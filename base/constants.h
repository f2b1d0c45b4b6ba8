#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Folders, files and registry keys that more than one part of the program uses.
//
// Each is built once, on first use, from the system's special folders and never changes
// afterwards. The application-data folders are taken without the organisation and application
// names; the constants add "XQJ/Orvane Raduziver" themselves. A constant whose base folder is
// unknown (no home folder) is empty rather than a path below the file-system root: callers
// treat an empty path as "not available".

const QString &additionalsInstallLogPath(); // roaming data + "/XQJ/Orvane Raduziver/additionals_install_log.json"
const QString &betaCachePath();             // local data + "/XQJ/Orvane Raduziver/betacache/"
const QString &debugMarkerPath();           // roaming data + "/XQJ/Orvane Raduziver/debug.json"
const QUrl &defaultLibraryLocation();       // local-file URL of common documents + "/XQJ Content"
const QUrl &defaultDownloadLocation();      // local-file URL of the downloads folder
const QString &doricoInstallLogPath();      // roaming data + "/XQJ/Orvane Raduziver/dorico_install_log.txt"
const QString &doricoPresetsPath();         // roaming data + "/XQJ/Orvane Raduziver/Dorico Presets/"
const QString &steinbergAppDataPath();      // roaming data + "/Steinberg/"
const QStringList &doricoVersionNames();    // "Dorico 3.5", "Dorico 4", "Dorico 5", "Dorico 6"
const QString &downloadCachePath();         // local data + "/XQJ/Orvane Raduziver/downloadcache/"
const QString &imageCachePath();            // local data + "/XQJ/Orvane Raduziver/imagecache/"
const QString &xqjRegistryKey();            // "HKEY_LOCAL_MACHINE\SOFTWARE\XQJ\"
const QString &vksServiceHubPath();         // common program files + "/XQJ/Service Hub"
const QString &userDatabasePath();          // common documents + "/.orvaneassistantdb"
const QString &productsDataPath();          // common data + "/XQJ/Orvane Raduziver/products/"

// The VKS registry key of a package below xqjRegistryKey: its description file's
// name up to the first "." ("XQJ-Strings.xml" and "XQJ-Strings.v2.xml" give "XQJ-Strings").
// Installing, removing and detecting VKS content all name the key this way.
QString vksRegistryKeyName(const QString &descriptionFileName);
