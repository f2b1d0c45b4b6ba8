/*
 * Turns plain values into the JSON of the support reports, and collects the system values that one
 * of them needs. gatherSystemFacts does the querying and fills a SystemFacts; the four report
 * builders then read just their arguments, so they touch neither the system nor the live models
 * themselves. The exception is the preload callback, which installedProductsReport passes down to
 * libraryObject. QJsonObject keeps its keys sorted, so the two-digit prefixes in the key names fix
 * the order in the output, not the order of the lines here.
 */
#include "app/supportreports.h"

#include "base/pathhelpers.h"
#include "base/producttyperules.h"
#include "base/systeminfo.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "platform/volumes.h"
#include "tasks/queue/storagemanagement.h"

#include <QUrl>

namespace app {
namespace {

using Snapshot = SupportSnapshot;

// An item with a pending update is still present on the computer, so Update counts as installed.
// Products and their components are filtered by this same test; any other status leaves the item
// out.
bool isInstalled(StatusCodes::Value status)
{
    return status == StatusCodes::Installed || status == StatusCodes::Update;
}

// Used for the two installed flags of the system report, which come out as text. The "has Update"
// values elsewhere are JSON booleans, so the two kinds are not interchangeable for a reader of the
// reports.
QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The USB test runs first, so a drive that passes both tests is listed as USB. Whatever passes
// neither counts as internal, including a path the tests do not recognise.
QString mountTypeOf(const QString &root)
{
    const QUrl url = QUrl::fromLocalFile(root);
    if (Utils::isUSBDrive(url))
        return QStringLiteral("USB Drive");
    if (Utils::isNetworkDrive(url))
        return QStringLiteral("Network Drive");
    return QStringLiteral("Internal Drive");
}

// These keys have no number prefix, so they come out alphabetically, from "Filesystem Type" to
// "Total Space". The sizes are formatted text, not numbers.
QJsonObject driveObject(const DriveFacts &drive)
{
    return {
        {QStringLiteral("Root Path"), drive.rootPath},
        {QStringLiteral("Name"), drive.name},
        {QStringLiteral("Total Space"), formatDataSize(drive.totalBytes)},
        {QStringLiteral("Free Space"), formatDataSize(drive.freeBytes)},
        {QStringLiteral("Product Name"), drive.productName},
        {QStringLiteral("Filesystem Type"), drive.fileSystemType},
        {QStringLiteral("Mount Type"), drive.mountType},
    };
}

// A display with width 1920, height 1080 and scale 1.5 gives "1920x1080" and "1.5"; both values
// are strings.
QJsonObject displayObject(const Snapshot::Display &display)
{
    return {
        {QStringLiteral("Manufacturer"), display.manufacturer},
        {QStringLiteral("Name"), display.name},
        {QStringLiteral("Orientation"), display.portrait ? QStringLiteral("Portrait") : QStringLiteral("Landscape")},
        {QStringLiteral("Resolution"), QStringLiteral("%1x%2").arg(display.width).arg(display.height)},
        {QStringLiteral("Scale"), QString::number(display.scale)},
    };
}

QJsonObject softwareObject(const Snapshot::Product &product)
{
    return {
        {QStringLiteral("01 Name"), product.name},
        {QStringLiteral("02 Installed Version"), product.currentVersion},
        {QStringLiteral("03 Latest Version"), product.latestVersion},
        {QStringLiteral("04 has Update"), product.status == StatusCodes::Update},
    };
}

// A component that is not installed is dropped, but the product itself stays in the report, with
// an empty array when none of its components is left.
QJsonObject vksObject(const Snapshot::Product &product)
{
    QJsonArray components;
    for (const Snapshot::Component &component : product.components) {
        if (!isInstalled(component.status))
            continue;
        components.append(QJsonObject{
            {QStringLiteral("01 Component Name"), component.name},
            {QStringLiteral("02 Install Location"), component.location},
            {QStringLiteral("03 Installed Version"), component.currentVersion},
            {QStringLiteral("04 Latest Version"), component.latestVersion},
            {QStringLiteral("05 has Update"), component.status == StatusCodes::Update},
        });
    }
    return {{QStringLiteral("01 Name"), product.name}, {QStringLiteral("02 Installed Components"), components}};
}

// Each arg call fills the lowest-numbered marker still left, so the calls must stay in the order
// of the markers. Content 3 of 4 and update 1 of 2 read "Installed Content Version: 3, Latest
// Content Version: 4, Installed Update Version: 1, Latest Update Version: 2".
QString installedFileText(const Snapshot::SubComponent &sub)
{
    return QStringLiteral("Name: %1, Installed Content Version: %2, Latest Content Version: %3, "
                          "Installed Update Version: %4, Latest Update Version: %5")
        .arg(sub.name)
        .arg(sub.installedContentVersion)
        .arg(sub.contentVersion)
        .arg(sub.installedUpdateNumber)
        .arg(sub.latestUpdateNumber);
}

// Two filters apply: components by their status, then the files inside them by their own installed
// flag. An installed component without installed files is still listed, with an empty "03
// Installed Files".
QJsonObject libraryObject(const Snapshot::Product &product, const std::function<QString(const QString &)> &preloadCache)
{
    QJsonArray components;
    for (const Snapshot::Component &component : product.components) {
        if (!isInstalled(component.status))
            continue;
        QJsonArray files;
        for (const Snapshot::SubComponent &sub : component.subComponents) {
            if (sub.installed)
                files.append(installedFileText(sub));
        }
        components.append(QJsonObject{
            {QStringLiteral("01 Component Name"), component.name},
            {QStringLiteral("02 has Update"), component.status == StatusCodes::Update},
            {QStringLiteral("03 Installed Files"), files},
        });
    }
    // The && binds tighter than the ?:, so the callback runs only for a Ka library and only when
    // one was given. Calling an empty std::function would throw; the test yields "Unknown"
    // instead, as it does for other library types.
    const QString preload = producttype::isKaLibrary(product.type) && preloadCache ? preloadCache(product.location)
                                                                                   : QStringLiteral("Unknown");
    return {
        {QStringLiteral("01 Name"), product.name},
        {QStringLiteral("02 Install Location"), product.location},
        {QStringLiteral("03 Preload Cache"), preload},
        {QStringLiteral("04 Installed Components"), components},
    };
}

QJsonArray textArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

} // namespace

SystemFacts gatherSystemFacts()
{
    SystemFacts facts;
    facts.systemId = systemId();
    facts.osName = osCaption();
    facts.osVersion = osVersion();
    facts.cpu = cpuName();
    facts.gpu = gpuNames();
    facts.ramTotal = totalRamText();
    facts.doricoInstalled = isDoricoInstalled();
    facts.veltraneHostInstalled = findVeltraneHost();
    facts.audioDevices = audioDeviceNames();
    facts.asioDrivers = asioDriverNames();
    for (const platform::Volume &volume : platform::mountedVolumes()) {
        // A volume that is not ready is passed over before its space, disk or mount type is asked
        // for.
        if (!volume.ready)
            continue;
        DriveFacts drive;
        // The root path gets exactly one added "/" when it lacks one: "/mnt/data" becomes
        // "/mnt/data/", while "/" stays as it is. It must be set before the free space, product
        // name and mount type, which are all looked up by it.
        drive.rootPath = volume.mountPoint.endsWith(QLatin1Char('/')) ? volume.mountPoint
                                                                      : volume.mountPoint + QLatin1Char('/');
        // The name shows the mount point as the system gave it, without the added slash, as in
        // "Data (/mnt/data)".
        drive.name = volume.name + QStringLiteral(" (") + volume.mountPoint + QLatin1Char(')');
        drive.totalBytes = volume.bytesTotal;
        drive.freeBytes = StorageManagement::bytesAvailable(drive.rootPath);
        drive.productName = QString::fromUtf8(storageAdapterOfPath(drive.rootPath));
        drive.fileSystemType = volume.fileSystemType;
        drive.mountType = mountTypeOf(drive.rootPath);
        facts.drives.append(drive);
    }
    return facts;
}

QJsonObject systemSpecsReport(const SystemFacts &system, const SupportSnapshot &snapshot)
{
    QJsonArray drives;
    for (const DriveFacts &drive : system.drives)
        drives.append(driveObject(drive));
    QJsonArray displays;
    for (const Snapshot::Display &display : snapshot.displays)
        displays.append(displayObject(display));
    // The numbers are part of the key text and have gaps (03 and 07 to 10), which do no harm as
    // nothing counts them. A new key takes its place in the output by its number.
    return {
        {QStringLiteral("01 System ID"), QString::fromLatin1(system.systemId)},
        {QStringLiteral("02 OA User"), snapshot.userName},
        {QStringLiteral("04 OS Name"), system.osName},
        {QStringLiteral("05 OS Version"), system.osVersion},
        {QStringLiteral("06 Orvane Raduziver Version"), snapshot.programVersion},
        {QStringLiteral("11 CPU"), system.cpu},
        {QStringLiteral("12 GPU"), system.gpu},
        {QStringLiteral("13 RAM Total"), system.ramTotal},
        {QStringLiteral("14 Dorico Installed"), yesNo(system.doricoInstalled)},
        {QStringLiteral("15 Veltrane Host Installed"), yesNo(system.veltraneHostInstalled)},
        {QStringLiteral("16 Audio Devices"), textArray(system.audioDevices)},
        {QStringLiteral("17 Asio Drivers"), textArray(system.asioDrivers)},
        {QStringLiteral("18 Drives"), drives},
        {QStringLiteral("19 Displays"), displays},
    };
}

QJsonObject installedProductsReport(const SupportSnapshot &snapshot,
                                    const std::function<QString(const QString &)> &preloadCache)
{
    QJsonArray software;
    QJsonArray libraries;
    QJsonArray vks;
    QJsonArray notLocated;
    for (const Snapshot::Product &product : snapshot.products) {
        // This comes before the installed test because a product that was not found is usually not
        // installed and would be skipped by the continue below. A product that is installed and
        // also has a last known location appears in both lists.
        if (!product.lastKnownLocation.isEmpty())
            notLocated.append(QString(product.name + QStringLiteral(" - Should be in: ") + product.lastKnownLocation));
        if (!isInstalled(product.status))
            continue;
        switch (product.type) {
        case ProductType::Software: software.append(softwareObject(product)); break;
        case ProductType::XQJVKS: vks.append(vksObject(product)); break;
        // Every type other than Software and XQJVKS lands here, so a newly added product type is
        // reported as a library until it gets a case of its own.
        default: libraries.append(libraryObject(product, preloadCache)); break;
        }
    }
    return {
        {QStringLiteral("01 Software"), software},
        {QStringLiteral("02 Libraries"), libraries},
        {QStringLiteral("03 VKS"), vks},
        {QStringLiteral("04 Not Located"), notLocated},
    };
}

QJsonArray activeDownloadsReport(const SupportSnapshot &snapshot)
{
    QJsonArray tasks;
    for (const Snapshot::Task &task : snapshot.tasks) {
        // The type is written as the number of its enumerator, so renumbering DownloadType changes
        // what the report says.
        QJsonObject object{
            {QStringLiteral("01 Name"), task.name},
            {QStringLiteral("02 Type"), int(task.type)},
            {QStringLiteral("03 Status"), task.statusText},
            {QStringLiteral("05 Destination"), task.destination},
        };
        // The source is added after the other keys but still comes out between "03 Status" and "05
        // Destination", because the object sorts its keys.
        if (task.type != DownloadType::SoftDownload)
            object.insert(QStringLiteral("04 Source"), task.source);
        tasks.append(object);
    }
    return tasks;
}

// The values are passed on as they are: an unset folder appears as an empty string and the speed
// limit as a bare number without a unit.
QJsonObject preferencesReport(const SupportSnapshot &snapshot)
{
    return {
        {QStringLiteral("01 Download Location"), snapshot.downloadLocation},
        {QStringLiteral("02 Content Location"), snapshot.contentLocation},
        {QStringLiteral("03 Applications Location"), snapshot.applicationsLocation},
        {QStringLiteral("04 VST2 Location"), snapshot.vst2Location},
        {QStringLiteral("05 Favorite Paths"), textArray(snapshot.favoritePaths)},
        {QStringLiteral("06 Orvane Hard Drive"), snapshot.ohdLocation},
        {QStringLiteral("07 Speedlimit"), snapshot.speedLimit},
    };
}

} // namespace app
