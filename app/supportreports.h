#pragma once

#include "app/supportsnapshot.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The four reports of the support archive, built from a snapshot of the program's state and
// the computer's description. The builders only format what they are given.
namespace app {

// One mounted volume as the system report lists it.
struct DriveFacts
{
    QString rootPath; // the mount point with a trailing "/"
    QString name;     // "label (mount point)"
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
    QString productName; // the disk's model
    QString fileSystemType;
    QString mountType; // "USB Drive", "Network Drive" or "Internal Drive"
};

// The computer's description (the slow part: every value asks the system).
struct SystemFacts
{
    QByteArray systemId;
    QString osName;
    QString osVersion;
    QString cpu;
    QString gpu;
    QString ramTotal;
    bool doricoInstalled = false;
    bool veltraneHostInstalled = false;
    QStringList audioDevices;
    QStringList asioDrivers;
    QList<DriveFacts> drives;
};

// Asks the system for everything above; the drives are the mounted volumes that are ready, in
// the order of the mount table. Blocks; for the pool job.
SystemFacts gatherSystemFacts();

// "System Specs.txt": the keys "01 System ID" to "19 Displays".
QJsonObject systemSpecsReport(const SystemFacts &system, const SupportSnapshot &snapshot);

// "Installed Products.txt": "01 Software", "02 Libraries", "03 VKS" and "04 Not Located".
// preloadCache gives the Kalrion player's preload setting of a library folder.
QJsonObject installedProductsReport(const SupportSnapshot &snapshot,
                                    const std::function<QString(const QString &)> &preloadCache);

// "Active Downloads.txt": one object per task; software downloads carry no source.
QJsonArray activeDownloadsReport(const SupportSnapshot &snapshot);

// "Orvane Raduziver Preferences.txt": the folders and the speed limit.
QJsonObject preferencesReport(const SupportSnapshot &snapshot);

} // namespace app
