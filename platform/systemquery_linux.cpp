/*
 * Turns small text files below /proc, /sys, /run, /etc and /usr into JSON. cimInstancesJson picks
 * a collector by class name, the collector parses its files into a list with one object per
 * instance, and instancesJson shapes that list by its length. The collectors build their paths
 * with below, so another root redirects all their reads. When none of a class's sources can be
 * opened, the list stays empty and so does the answer; callers get no separate error. Nothing read
 * is cached between calls. totalPhysicalMemory stands apart and asks the kernel directly.
 */
#include "platform/systemquery.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>

#include <sys/sysinfo.h>

namespace platform {
namespace {

// Upper bound for the small text files read here (cpuinfo of a large machine is a few
// hundred KiB); pci.ids is read line by line.
constexpr qint64 maximumTextSize = 8 * 1024 * 1024;

QString below(const QString &root, const QString &relative)
{
    // Trailing slashes go first so that the join has exactly one: "/" becomes "" and then
    // "/proc/cpuinfo", and "/tmp/r//" becomes "/tmp/r/proc/cpuinfo". An empty root therefore means
    // the same as "/".
    QString base = root;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + relative;
}

QByteArray readText(const QString &path)
{
    // A file that cannot be opened and an empty file give the same result, which callers treat as
    // no data. Text beyond the limit is cut off without notice.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maximumTextSize);
}

// One object for one instance, an array for several, nothing for none.
QByteArray instancesJson(const QList<QJsonObject> &instances)
{
    if (instances.isEmpty())
        return {};
    if (instances.size() == 1)
        return QJsonDocument(instances.first()).toJson();
    QJsonArray array;
    for (const QJsonObject &instance : instances)
        array.append(instance);
    return QJsonDocument(array).toJson();
}

QJsonObject named(const QString &name)
{
    return QJsonObject{{QStringLiteral("Name"), name}};
}

// --- Processor -------------------------------------------------------------------------

QList<QJsonObject> processors(const QString &root)
{
    const QByteArray text = readText(below(root, QStringLiteral("proc/cpuinfo")));
    // One block per logical processor; blocks of one physical package share its "physical id".
    QStringList packageIds;
    // Runs parallel to packageIds: both grow together in endBlock, so equal indexes belong to one
    // package and the order is that of first appearance.
    QStringList packageNames;
    QString hardware;
    QString physicalId;
    QString name;
    bool inProcessor = false;
    // Closes the block read so far. It counts only if it had a "processor" line and a name, and
    // only the first such block of a package is kept: four blocks with the ids 0, 0, 1, 1 give two
    // entries. A block without "physical id" counts as package 0.
    const auto endBlock = [&] {
        if (inProcessor && !name.isEmpty()) {
            const QString id = physicalId.isEmpty() ? QStringLiteral("0") : physicalId;
            if (!packageIds.contains(id)) {
                packageIds.append(id);
                packageNames.append(name);
            }
        }
        // Cleared even when the block was not counted, so that its name or id cannot leak into the
        // next one.
        physicalId.clear();
        name.clear();
        inProcessor = false;
    };
    // Keys are compared with their case: "Processor" carries a name, while "processor" opens a
    // logical processor's block.
    static const char *const nameKeys[] = {"model name", "cpu model", "cpu", "Processor"};
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty()) {
            endBlock();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (key == "processor") {
            inProcessor = true;
        } else if (key == "physical id") {
            physicalId = value;
        } else if (key == "Hardware") {
            hardware = value;
        } else if (name.isEmpty() && !value.isEmpty()) {
            // The first matching line with a value names the block, because later ones are stopped
            // by the name.isEmpty() check; the order of nameKeys plays no part.
            for (const char *nameKey : nameKeys) {
                if (key == nameKey) {
                    name = value;
                    break;
                }
            }
            // A name line ahead of the processor lines (older ARM kernels) names them all.
            if (!name.isEmpty() && !inProcessor && hardware.isEmpty())
                hardware = name;
        }
    }
    // The text may end without a blank line, which would leave the last block open. If it was
    // already closed, this call finds cleared state and adds nothing.
    endBlock();

    QList<QJsonObject> instances;
    for (const QString &packageName : std::as_const(packageNames))
        instances.append(named(packageName));
    // The machine-wide name is only a fallback for when no block had both a "processor" line and a
    // name of its own.
    if (instances.isEmpty() && !hardware.isEmpty())
        instances.append(named(hardware));
    return instances;
}

// --- Graphics --------------------------------------------------------------------------

// "0x8086" -> "8086"
QString hexId(const QByteArray &attribute)
{
    // The attribute ends in a newline, hence the trim. Lower case matters because pciIdsName
    // compares the ids with lower-cased lines.
    QByteArray id = attribute.trimmed().toLower();
    if (id.startsWith("0x"))
        id = id.mid(2);
    return QString::fromLatin1(id);
}

struct PciName
{
    QString vendor;
    QString model;
};

PciName udevPciName(const QString &root, const QString &slot)
{
    PciName name;
    const QByteArray data = readText(below(root, QStringLiteral("run/udev/data/+pci:") + slot));
    for (const QByteArray &line : data.split('\n')) {
        // The offsets 26 and 25 are the lengths of the two prefixes including "=", so they must
        // change together with the strings. A name that is absent stays empty, and
        // videoControllers then looks it up elsewhere.
        if (line.startsWith("E:ID_VENDOR_FROM_DATABASE="))
            name.vendor = QString::fromUtf8(line.mid(26).trimmed());
        else if (line.startsWith("E:ID_MODEL_FROM_DATABASE="))
            name.model = QString::fromUtf8(line.mid(25).trimmed());
    }
    return name;
}

// Vendor and device of the pci.ids list: a vendor line is "vvvv  Name", its devices follow as
// "\tdddd  Name" (subsystems with two tabs); the class list at the end starts with "C ".
PciName pciIdsName(const QString &root, const QString &vendor, const QString &device)
{
    PciName name;
    for (const QString &relative :
         {QStringLiteral("usr/share/misc/pci.ids"), QStringLiteral("usr/share/hwdata/pci.ids")}) {
        QFile file(below(root, relative));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The two blanks are part of the prefix, so an id matches only as a whole. A subsystem
        // line has a second tab where the device prefix has its first digit and so cannot match.
        const QByteArray vendorPrefix = vendor.toLatin1() + "  ";
        const QByteArray devicePrefix = '\t' + device.toLatin1() + "  ";
        bool inVendor = false;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(4096);
            if (line.startsWith('#') || line.trimmed().isEmpty())
                continue;
            if (!line.startsWith('\t')) {
                // The next unindented line after the wanted vendor ends its section: the device is
                // not listed, and reading on could match the same device id under another vendor.
                if (inVendor || line.startsWith("C "))
                    break;
                if (line.toLower().startsWith(vendorPrefix)) {
                    inVendor = true;
                    // Matching uses a lower-cased copy, but the name is cut from the original line
                    // and keeps its capitals.
                    name.vendor = QString::fromUtf8(line.mid(vendorPrefix.size()).trimmed());
                }
            } else if (inVendor && line.toLower().startsWith(devicePrefix)) {
                name.model = QString::fromUtf8(line.mid(devicePrefix.size()).trimmed());
                break;
            }
        }
        // The first list that opens decides, even if it lacks the ids; the second path is tried
        // only when the first cannot be opened. The result may hold a vendor without a model.
        return name;
    }
    return name;
}

QList<QJsonObject> videoControllers(const QString &root)
{
    QList<QJsonObject> instances;
    const QDir devices(below(root, QStringLiteral("sys/bus/pci/devices")));
    // Sorting by slot name keeps the order of the instances stable between calls.
    const QStringList slotNames = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &slot : slotNames) {
        const QString folder = devices.filePath(slot);
        bool ok = false;
        // The class is a 24-bit number whose top byte is the base class: "0x030000" gives 0x030000
        // >> 16 = 0x03, and so does "0x030200". An unreadable or malformed value leaves ok false
        // and the device is skipped.
        const uint classCode = hexId(readText(folder + QStringLiteral("/class"))).toUInt(&ok, 16);
        if (!ok || (classCode >> 16) != 0x03)
            continue;
        const QString vendor = hexId(readText(folder + QStringLiteral("/vendor")));
        const QString device = hexId(readText(folder + QStringLiteral("/device")));
        PciName name = udevPciName(root, slot);
        // The list is read only when udev left a gap, and each half is filled on its own, so a
        // name from udev is not overwritten.
        if (name.vendor.isEmpty() || name.model.isEmpty()) {
            const PciName listed = pciIdsName(root, vendor, device);
            if (name.vendor.isEmpty())
                name.vendor = listed.vendor;
            if (name.model.isEmpty())
                name.model = listed.model;
        }
        // Each missing half is replaced by its id: vendor "Acme" with an unknown device 1234 gives
        // "Acme device 1234". With both missing, the text is "PCI device vvvv:dddd".
        QString text;
        if (name.vendor.isEmpty() && name.model.isEmpty())
            text = QStringLiteral("PCI device %1:%2").arg(vendor, device);
        else
            text = (name.vendor.isEmpty() ? vendor : name.vendor) + QLatin1Char(' ')
                + (name.model.isEmpty() ? QString(QStringLiteral("device ") + device) : name.model);
        instances.append(named(text));
    }
    return instances;
}

// --- Operating system ------------------------------------------------------------------

// The value of an os-release line: quoted values lose their quotes, and inside double quotes
// a backslash takes the next character as it is.
QString osReleaseValue(QByteArrayView raw)
{
    const QString value = QString::fromUtf8(raw.trimmed());
    // Below two characters there can be no pair of quotes; without this check a lone quote would
    // count as both the opening and the closing one.
    if (value.size() < 2)
        return value;
    const QChar quote = value.front();
    if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || value.back() != quote)
        return value;
    const QString inner = value.mid(1, value.size() - 2);
    if (quote == QLatin1Char('\''))
        return inner;
    QString out;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        out.append(inner.at(i));
    }
    return out;
}

QList<QJsonObject> operatingSystem(const QString &root)
{
    // The second file is read only when the first is missing or empty; the two are not merged.
    QByteArray text = readText(below(root, QStringLiteral("etc/os-release")));
    if (text.isEmpty())
        text = readText(below(root, QStringLiteral("usr/lib/os-release")));
    QHash<QByteArray, QString> fields;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Position 0 would mean an empty key and -1 no assignment at all. "NAME=" passes with an
        // empty value, and a repeated key keeps its last value.
        if (line.startsWith('#') || equals <= 0)
            continue;
        fields.insert(line.left(equals), osReleaseValue(QByteArrayView(line).sliced(equals + 1)));
    }
    QString caption = fields.value("PRETTY_NAME");
    if (caption.isEmpty())
        caption = QString(fields.value("NAME") + QLatin1Char(' ') + fields.value("VERSION")).trimmed();
    const QString version = fields.value("VERSION_ID");
    if (caption.isEmpty() && version.isEmpty())
        return {};
    QJsonObject instance;
    if (!caption.isEmpty())
        instance.insert(QStringLiteral("Caption"), caption);
    if (!version.isEmpty())
        instance.insert(QStringLiteral("Version"), version);
    return {instance};
}

// --- Sound -----------------------------------------------------------------------------

// " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" (then a line with the long name): the
// card's name is what follows the driver and " - ".
QList<QJsonObject> soundDevices(const QString &root)
{
    // Only a line with a card number and a bracketed id matches, so the long-name line below it is
    // passed over.
    static const QRegularExpression cardLine(QStringLiteral(R"(^\s*\d+\s+\[[^\]]*\]:\s*(.*)$)"));
    QList<QJsonObject> instances;
    const QByteArray text = readText(below(root, QStringLiteral("proc/asound/cards")));
    for (const QByteArray &line : text.split('\n')) {
        const QRegularExpressionMatch match = cardLine.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        QString name = match.captured(1).trimmed();
        // The blanks around the dash matter: "HDA-Intel - HDA Intel PCH" is cut at the separator,
        // not inside the driver's name. Only the first separator counts, and without one the whole
        // text is the name.
        const qsizetype dash = name.indexOf(QLatin1String(" - "));
        if (dash >= 0)
            name = name.mid(dash + 3).trimmed();
        if (!name.isEmpty())
            instances.append(named(name));
    }
    return instances;
}

} // namespace

QByteArray cimInstancesJson(const QString &className, const QString &root)
{
    // Class names must match exactly, including their case.
    if (className == QLatin1String("Win32_Processor"))
        return instancesJson(processors(root));
    if (className == QLatin1String("Win32_VideoController"))
        return instancesJson(videoControllers(root));
    if (className == QLatin1String("Win32_OperatingSystem"))
        return instancesJson(operatingSystem(root));
    if (className == QLatin1String("Win32_SoundDevice"))
        return instancesJson(soundDevices(root));
    return {};
}

quint64 totalPhysicalMemory()
{
    struct sysinfo info = {};
    if (::sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes: 4194304 units of 4096 bytes are 16 GiB. Both
    // factors are widened first so that the product is not cut to 32 bits where long is that
    // short. A unit of 0 counts as one byte.
    return quint64(info.totalram) * quint64(info.mem_unit ? info.mem_unit : 1);
}

} // namespace platform
