#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class ProductObject;

// Installed-state detection of a product: where its content is (refreshContentVersion), then
// which state it and its components are in (refreshSoftwareStatus). Always run in that order,
// on the main thread.
void refreshContentVersion(ProductObject *product);
void refreshSoftwareStatus(ProductObject *product);

// True when the folder exists and holds a library volume file directly ("*.kavolume",
// "*.zovolume", "*.tal", "*.tal3d", "*.corvanel").
bool folderHasLibraryContent(const QString &folder);

// "ContentVersion" and "ContentDir" (with "/" separators) of an VKS product key below the
// XQJ registry key; empty when absent.
QString readContentVersion(const QString &key);
QString readContentDir(const QString &key);

// Values of a software product's setup uninstall entry; empty when the product has no entry in
// the table or the value is absent.
QString uninstallKeyDisplayVersion(const QString &productGuid);
QString uninstallKeyInstallLocation(const QString &productGuid);
QString uninstallKeyUninstallString(const QString &productGuid);

// The content version written into a library volume's header; 1 when the file cannot be
// read, the header is short or corrupt, or the JSON names none.
int readJsonContentVersion(const QString &path);

namespace catalogue {

// Built-in tables of the detection (catalogue GUIDs, lower case, no braces).
struct InstalledStateConfig
{
    // Software product -> full registry path of its setup's uninstall entry (ends "_is1").
    QHash<QString, QString> softwareUninstallKeys;
    // Two products sharing one uninstall entry: product -> the major number of the other one,
    // whose installed versions it ignores.
    QHash<QString, int> sharedKeyOtherMajor;
    // The product never shown as New.
    QString neverNewProductGuid;
};

// The process-wide tables; tests may change them.
InstalledStateConfig &installedStateConfig();

// The clock of the New rule; tests inject their own (an empty function restores the system clock).
QDateTime currentUtc();
void setClockForTesting(std::function<QDateTime()> clock);

// Whether the VKS host program is installed (the system information's findVeltraneHost),
// asked once per process. Tests may force the answer.
bool findVeltraneHost();
void setVeltraneHostForTesting(int installed); // -1 asks again, 0 no, 1 yes

} // namespace catalogue
