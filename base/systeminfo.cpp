/*
 * Answers questions about the computer from three sources: system-management queries, the registry
 * and the storage device. The query answers travel as JSON text from runCimQuery() to cimNames()
 * or cimObjectText(), which reduce unusable text to empty results, so the callers need no error
 * path of their own. The only changing state is the optional set of fake answers, which replaces
 * the real queries while it is set.
 */
#include "base/systeminfo.h"

#include "base/texthelpers.h"
#include "platform/registry.h"
#include "platform/storagedevice.h"
#include "platform/systemfolders.h"
#include "platform/systemquery.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString asioKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO");
const QString displayNameValue = QStringLiteral("DisplayName");

// Guards fakeAnswers, which a test may replace while another thread is querying.
QMutex fakeMutex;
std::optional<QHash<QString, QByteArray>> fakeAnswers;

// Takes the first file that opens and holds more than white space; the trailing newline is trimmed
// so that it does not enter the digest in systemId(). Empty when neither file helps.
QByteArray machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.read(256).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

QString joinedNames(const QString &className)
{
    return cimNames(runCimQuery(className)).join(QStringLiteral(" // "));
}

} // namespace

QByteArray runCimQuery(const QString &className)
{
    {
        // The lock ends with this block, so a slow real query does not hold up other callers.
        const QMutexLocker lock(&fakeMutex);
        if (fakeAnswers)
            return fakeAnswers->value(className);
    }
    return platform::cimInstancesJson(className);
}

void setFakeCimQueries(std::optional<QHash<QString, QByteArray>> answers)
{
    const QMutexLocker lock(&fakeMutex);
    fakeAnswers = std::move(answers);
}

QStringList cimNames(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    QJsonArray instances;
    // A lone object is wrapped in an array so that one loop serves both shapes. Text that does not
    // parse gives a null document, which matches neither branch and leaves the list empty.
    if (document.isArray())
        instances = document.array();
    else if (document.isObject())
        instances.append(document.object());
    QStringList names;
    for (const QJsonValue &instance : std::as_const(instances)) {
        const QString name = instance.toObject().value(QStringLiteral("Name")).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString cimObjectText(const QByteArray &json, const QString &property)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // An array answers empty here, even if it has just one element, unlike in cimNames().
    return document.isObject() ? document.object().value(property).toString() : QString();
}

QString cpuName()
{
    return joinedNames(QStringLiteral("Win32_Processor"));
}

QString gpuNames()
{
    return joinedNames(QStringLiteral("Win32_VideoController"));
}

QString osCaption()
{
    return cimObjectText(runCimQuery(QStringLiteral("Win32_OperatingSystem")), QStringLiteral("Caption"));
}

QString osVersion()
{
    const QString version = cimObjectText(runCimQuery(QStringLiteral("Win32_OperatingSystem")),
                                          QStringLiteral("Version"));
    // The same word makes osVersionSatisfies() accept every minimum.
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

QString totalRamText()
{
    return formatDataSize(qint64(platform::totalPhysicalMemory()));
}

QStringList audioDeviceNames()
{
    return cimNames(runCimQuery(QStringLiteral("Win32_SoundDevice")));
}

QStringList asioDriverNames()
{
    // A null pointer stands for a key that could not be opened; the other registry readers here
    // test for it too.
    const std::unique_ptr<QSettings> key = platform::openRegistryKey(asioKey);
    return key ? key->allKeys() : QStringList();
}

QUrl defaultProgramFilesFolder()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::ProgramFiles));
}

QUrl defaultVst2Folder()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::CommonProgramFiles)
                               + QStringLiteral("/VST2"));
}

bool isDoricoInstalled()
{
    const std::unique_ptr<QSettings> key = platform::openRegistryKey(uninstallKey);
    if (!key)
        return false;
    // The subkey names are listed separately, and each display name is then read through the one
    // open parent key as "entry/DisplayName". An entry without that value reads as empty text and
    // does not match.
    for (const QString &entry : platform::registrySubkeys(uninstallKey)) {
        if (key->value(entry + QLatin1Char('/') + displayNameValue)
                .toString()
                .contains(QLatin1String("Steinberg Dorico")))
            return true;
    }
    return false;
}

bool findVeltraneHost()
{
    const std::unique_ptr<QSettings> key = platform::openRegistryKey(uninstallKey);
    if (!key)
        return false;
    for (const QString &entry : platform::registrySubkeys(uninstallKey)) {
        // The whole name must match, letter case included, so a longer name that merely contains
        // it is passed over.
        if (key->value(entry + QLatin1Char('/') + displayNameValue).toString() != QLatin1String("XQJ Veltrane Host"))
            continue;
        const QString location = key->value(entry + QStringLiteral("/InstallLocation")).toString();
        // The first match decides: if its location is empty or gone the answer is false, and later
        // entries with the same name are not looked at.
        return !location.isEmpty() && QFileInfo::exists(location);
    }
    return false;
}

QByteArray systemId()
{
    QByteArray serial;
    // A missing device and a device without a serial number both leave serial empty and lead to
    // the machine id below.
    if (const std::optional<platform::StorageDevice> disk = platform::storageDeviceOfPath(QStringLiteral("/")))
        serial = disk->serial;
    if (serial.isEmpty())
        serial = machineId();
    // Eight hexadecimal digits keep 32 bits of the digest. Changing the source order, the trimming
    // or the length would give existing computers a different identifier.
    return QCryptographicHash::hash(serial, QCryptographicHash::Sha256).toHex().left(8);
}
