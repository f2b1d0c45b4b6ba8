/*
 * Finds out what is installed from uninstall entries, registry values, the product database and
 * files on disk, and writes the result into the product, component and sub-component objects. Call
 * refreshContentVersion first: it settles the locations of libraries and VKS products, under which
 * refreshSoftwareStatus then looks for files. The latter runs one detection pass for the product's
 * type, which fills a Facts record, and derives the product's status and visibility from it.
 * Configuration, clock and host lookup are function-level statics shared by all products, and they
 * are changed without a lock.
 */
#include "catalogue/installedstate.h"

#include "base/constants.h"
#include "base/enums.h"
#include "base/pathhelpers.h"
#include "base/producttyperules.h"
#include "base/systeminfo.h"
#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "platform/registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <QVersionNumber>
#include <QtEndian>

namespace catalogue {

namespace {

// Keys have to be written in lower case, because lookups lower the product id before they search.
// The "_is1" ending is what Inno Setup appends to its uninstall entries.
InstalledStateConfig makeConfig()
{
    InstalledStateConfig c;
    const QString base = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    const QList<QPair<const char *, const char *>> rows = {
        {"181e290a-ae9a-4169-8a0c-510089ce5ef7", "Velora 3"},
        {"b313fc7e-8db9-492c-903c-2ac9316774fe", "Velora"},
        {"a9b3d1a2-43f9-400c-ba98-666ace1c9c17", "Kestrin Player"},
        {"168e5087-af89-4f5b-9c2c-0ac2cda95957", "Kestrin Player 5"},
        {"fd802060-55e8-43eb-acb9-185ed822e2f9", "Ondra"},
        {"68f22599-ccdf-440b-9cb5-3ec017d7ab26", "Marquel"},
        {"b31a5bf3-71f9-40cf-801f-e4fcce06294d", "Tessary"},
        {"b3642b19-3279-4637-816c-f5c51801fd9a", "Brauna Synth"},
        {"18f918e2-4a8b-4188-8be1-9514a28a0aaa", "Orvel FX"},
        {"5f0c8c0e-3f0d-4a55-8d4b-0b8e5f6e7a11", "Orvel FX"},
        {"e71b8703-96ac-428f-8bb1-e330f38d2e64", "Lumin Reverb"},
        {"e9a51fb2-a7c8-4e4b-93f1-8766336c7fcd", "Caldor Piano"},
        {"d52d5759-eec7-4db5-bc98-81b15c41d5c5", "Sorrel Drums"},
        {"936d0e1e-83c0-4da8-b197-d4e2e8d5b9e3", "Pikra"},
        {"3a1f7d2c-6b55-4e0a-9d7e-2c4b8f1e6a90", "Orvane Raduziver"},
        {"7c2e9b41-1d3a-4f6e-8a5b-9e0d3c7f2b18", "Kalrion Player"},
        {"c8d4a2f6-5e1b-4b7c-9f3a-6d2e8b1c4a07", "Zoria Player"},
        {"2b9f6e3d-8c4a-4d1f-a7e5-3f0b9d6c2e54", "Talvo Rooms"},
        {"e6a3c9b1-4f2d-4e8a-b5c7-1d9f3a6e8b20", "Corvane Engine"},
    };
    for (const auto &[guid, app] : rows)
        c.softwareUninstallKeys.insert(QString::fromLatin1(guid),
                                       base + QString::fromLatin1(app) + QStringLiteral("_is1"));
    // The two major versions of the effects suite share one setup entry.
    c.sharedKeyOtherMajor = {{QStringLiteral("5f0c8c0e-3f0d-4a55-8d4b-0b8e5f6e7a11"), 8},
                             {QStringLiteral("18f918e2-4a8b-4188-8be1-9514a28a0aaa"), 7}};
    // In lower case as well: refreshSoftwareStatus compares it with the lowered product id and
    // turns New into NotInstalled for this product.
    c.neverNewProductGuid = QStringLiteral("9b6e2d4a-3c1f-4a8e-b7d5-0e2f6c9a1b38");
    return c;
}

// An empty function means the system clock; see currentUtc.
std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// -1 not looked up yet, 0 absent, 1 present.
int &veltraneHostState()
{
    static int state = -1;
    return state;
}

// An id without a table row and a key that can't be opened both give an empty string, so callers
// can't tell the two apart.
QString uninstallValue(const QString &productGuid, const char *name)
{
    const QString key = installedStateConfig().softwareUninstallKeys.value(productGuid.toLower());
    if (key.isEmpty())
        return {};
    const auto settings = platform::openRegistryKey(key);
    return settings ? settings->value(QLatin1String(name)).toString() : QString();
}

// The empty key is turned away first, since otherwise the value would be read from the parent key
// itself.
QString niValue(const QString &key, const char *name)
{
    if (key.isEmpty())
        return {};
    const auto settings = platform::openRegistryKey(xqjRegistryKey() + key);
    return settings ? settings->value(QLatin1String(name)).toString() : QString();
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Returns a separate list, so a caller may add to the model while it walks the result; additions
// show up only after another call. A null model gives an empty list, and objects of another type
// are skipped.
template<typename T>
QList<T *> children(ObjectModel *model)
{
    QList<T *> result;
    if (!model)
        return result;
    for (QObject *object : model->objects()) {
        if (auto *typed = qobject_cast<T *>(object))
            result.append(typed);
    }
    return result;
}

// What a detection pass reports back. The first three flags start false and one hit sets them;
// fully starts true and one missing owned sub-component clears it.
struct Facts
{
    bool installed = false;
    bool owned = false;
    bool update = false;
    bool fully = true;
};

// A setup has one installed version, so the uninstall entry alone decides: the component whose
// version equals it is the installed one, and the others are offered as not installed.
void detectSoftware(ProductObject *product, Facts &facts)
{
    QString version = uninstallKeyDisplayVersion(product->productID());
    if (QVersionNumber::fromString(version).segmentCount() != 3)
        version.clear();
    // Two products read the same entry, so each drops a version with the other's major number. If
    // the entry says 8.1.0, the product listed with 8 ends up without a version and the one listed
    // with 7 keeps 8.1.0.
    const auto shared = installedStateConfig().sharedKeyOtherMajor.constFind(product->productID().toLower());
    if (!version.isEmpty() && shared != installedStateConfig().sharedKeyOtherMajor.constEnd()
        && QVersionNumber::fromString(version).majorVersion() == shared.value())
        version.clear();

    product->setCurrentVersion(version);
    const QString location = uninstallKeyInstallLocation(product->productID());
    // A folder that no longer exists is dropped, so a non-empty location was there at the time of
    // the check.
    product->setLocation(!location.isEmpty() && fileExists(location) ? location : QString());
    product->setUninstallString(uninstallKeyUninstallString(product->productID()));

    bool listed = false;
    qint64 downloadBytes = 0;
    qint64 installedBytes = 0;
    const auto components = children<ComponentObject>(product->components());
    for (ComponentObject *component : components) {
        facts.owned = facts.owned || component->licenseStatus();
        listed = listed || component->latestVersion() == version;
        const auto subs = children<SubComponentObject>(component->subComponents());
        // Remembers the sizes of the latest build's first sub-component as a stand-by for a
        // component made below.
        if (component->isLatestBuild() && !subs.isEmpty()) {
            downloadBytes = subs.first()->downloadBytes();
            installedBytes = subs.first()->installedBytes();
        }
    }

    // No component carries this version, so one is made for it. Its latestVersion is that version,
    // so a later refresh that reads the same one finds this component and adds no second.
    if (!listed) {
        auto *component = new ComponentObject;
        component->setCompID(QUuid::createUuid().toString(QUuid::WithBraces));
        component->setName(product->name() + QLatin1Char(' ') + version);
        component->setLatestVersion(version);
        component->setBuildNotInDatabase(true);
        auto *sub = new SubComponentObject;
        sub->setName(QStringLiteral("Installer"));
        sub->setRequired(true);
        sub->setEnabled(true);
        sub->setDownloadBytes(downloadBytes);
        sub->setUpdateDownloadBytes(downloadBytes);
        sub->setInstalledBytes(installedBytes);
        sub->setUpdateInstalledBytes(installedBytes);
        // Lets a change of the selection recount the product's sizes. With the product as
        // receiver, the connection ends when either object is destroyed.
        QObject::connect(sub, &SubComponentObject::enabledChanged, product, &ProductObject::updateSelectionSizes);
        component->subComponents()->add(sub);
        product->components()->add(component);
    }

    // A newer version is an update only for an owned product; without a licence the product stays
    // plainly installed.
    if (!product->currentVersion().isEmpty()) {
        facts.installed = true;
        facts.update = facts.owned && isVersionGreater(product->latestVersion(), product->currentVersion());
    }

    // Fetches the list again so that a component added above is covered. Example: with 1.4.0
    // installed, 1.5.0 as the latest and a licence, the 1.4.0 component gets Update, while 1.5.0
    // gets NotInstalled and has its sub-components selected.
    for (ComponentObject *component : children<ComponentObject>(product->components())) {
        const auto subs = children<SubComponentObject>(component->subComponents());
        if (component->latestVersion() == product->currentVersion()) {
            if (facts.update)
                component->setStatus(StatusCodes::Update);
            else if (facts.installed)
                component->setStatus(StatusCodes::Installed);
            for (SubComponentObject *sub : subs) {
                sub->setInstalled(true);
                sub->setEnabled(false);
            }
        } else {
            component->setStatus(StatusCodes::NotInstalled);
            for (SubComponentObject *sub : subs) {
                sub->setInstalled(false);
                sub->setEnabled(true);
                if (component->licenseStatus())
                    sub->setOwned(true);
            }
        }
    }
    // A setup is installed as a whole, so there is no partly installed state.
    facts.fully = facts.installed;
}

// A component's status from what was found on this computer.
void setFoundStatus(ComponentObject *component, bool hasUpdate, bool present, Facts &facts)
{
    // An update outranks mere presence, because the component is present in both cases.
    if (hasUpdate) {
        component->setStatus(StatusCodes::Update);
        facts.update = true;
    } else if (present) {
        component->setStatus(StatusCodes::Installed);
    } else {
        component->setStatus(StatusCodes::NotInstalled);
        // Replaces the version worked out before, so call this after setCurrentVersion and before
        // afterComponent, which reads it.
        component->setCurrentVersion(component->latestVersion());
    }
}

// Raises the product's version to the highest among its components. This relies on
// refreshSoftwareStatus clearing the product's version first; otherwise an old, higher value would
// stay.
void afterComponent(ProductObject *product, ComponentObject *component, Facts &facts)
{
    facts.owned = facts.owned || component->licenseStatus();
    if (product->currentVersion().isEmpty() || isVersionGreater(component->currentVersion(), product->currentVersion()))
        product->setCurrentVersion(component->currentVersion());
}

// Judges each sub-component by its files. The component's location and current version must
// already come from refreshContentVersion; with an empty location, no listed file is found.
void detectVks(ProductObject *product, Facts &facts)
{
    const QString serviceHub = vksServiceHubPath();
    for (ComponentObject *component : children<ComponentObject>(product->components())) {
        const auto subs = children<SubComponentObject>(component->subComponents());
        // With nothing to look for, the component is not installed, yet nothing is missing either,
        // hence fully installed.
        if (subs.isEmpty()) {
            component->setStatus(StatusCodes::NotInstalled);
            component->setCurrentVersion(component->latestVersion());
            component->setFullyInstalled(true);
            afterComponent(product, component, facts);
            continue;
        }
        const bool owned = component->licenseStatus();
        bool anyInstalled = false;
        bool hasUpdate = false;
        bool allOwnedPresent = true;
        for (SubComponentObject *sub : subs) {
            // Starts true and is cleared by the first missing file, so a sub-component that lists
            // no files counts as present.
            bool present = true;
            const QStringList installedFileNames = sub->installedFileNames();
            for (const QString &name : installedFileNames) {
                if (component->location().isEmpty()) {
                    present = false;
                } else if (name.endsWith(QLatin1String(".xml"))) {
                    // XML files lie in the shared service folder and not beside the content.
                    present = fileExists(joinPath(serviceHub, name));
                } else if (name == QLatin1String("Content")) {
                    // The name "Content" stands for the component's folder itself, not for a file
                    // inside it.
                    present = QFileInfo(component->location()).isDir();
                } else {
                    present = fileExists(joinPath(component->location(), name));
                }
                if (!present)
                    break;
            }
            if (present) {
                sub->setInstalled(true);
                sub->setEnabled(false);
                anyInstalled = true;
                facts.installed = true;
                // Compares whole component versions. An empty current version gives no update,
                // since there is nothing to compare with.
                if (owned && !component->currentVersion().isEmpty()
                    && isVersionGreater(component->latestVersion(), component->currentVersion()))
                    hasUpdate = true;
            } else {
                sub->setInstalled(false);
                // Only what the user owns can be missing; an unlicensed part is left unselected
                // and doesn't make the product incomplete.
                if (owned) {
                    sub->setEnabled(true);
                    sub->setOwned(true);
                    allOwnedPresent = false;
                    facts.fully = false;
                }
            }
        }
        setFoundStatus(component, hasUpdate, anyInstalled, facts);
        component->setFullyInstalled(allOwnedPresent);
        afterComponent(product, component, facts);
    }
}

// Checks each sub-component's install files under the product's location, then its content version
// and update files. The highest numbers found make up the component's version.
void detectLibrary(ProductObject *product, Facts &facts)
{
    // Not anchored, so it matches anywhere in a name: "Update12" inside a longer path yields 12.
    static const QRegularExpression updatePattern(QStringLiteral("Update(\\d+)"));
    const QString location = product->location();
    const bool ka = producttype::isKaLibrary(product->productType());
    for (ComponentObject *component : children<ComponentObject>(product->components())) {
        const auto subs = children<SubComponentObject>(component->subComponents());
        const bool owned = component->licenseStatus();
        bool anyPresent = false;
        bool hasUpdate = false;
        bool allOwnedPresent = true;
        // Baselines of a library without updates: content version 1 and no update.
        int highestContent = 1;
        int highestUpdate = 0;
        for (SubComponentObject *sub : subs) {
            bool present = true;
            const QStringList installedFileNames = sub->installedFileNames();
            for (const QString &name : installedFileNames) {
                if (location.isEmpty() || !fileExists(joinPath(location, name))) {
                    present = false;
                    break;
                }
            }
            if (!present) {
                sub->setInstalled(false);
                if (owned) {
                    sub->setEnabled(true);
                    sub->setOwned(true);
                    allOwnedPresent = false;
                    facts.fully = false;
                }
                continue;
            }
            // Of several files the highest version counts. A file that can't be read yields 1,
            // which never lowers the result.
            int contentVersion = 1;
            if (ka && !location.isEmpty()) {
                const QStringList installedFileNames = sub->installedFileNames();
                for (const QString &name : installedFileNames)
                    contentVersion = std::max(contentVersion, readJsonContentVersion(joinPath(location, name)));
            }
            sub->setInstalledContentVersion(contentVersion);
            highestContent = std::max(highestContent, contentVersion);

            // Without a location no update file can be found, so listed ones count as missing.
            bool anyUpdateMissing = location.isEmpty() && !sub->installedFileNamesUpdate().isEmpty();
            const QStringList installedFileNamesUpdate = sub->installedFileNamesUpdate();
            for (const QString &name : installedFileNamesUpdate) {
                if (location.isEmpty() || !fileExists(joinPath(location, name))) {
                    anyUpdateMissing = true;
                    continue;
                }
                const auto match = updatePattern.match(name);
                if (match.hasMatch()) {
                    bool ok = false;
                    const int number = match.captured(1).toInt(&ok);
                    // A run of digits too large for an int fails to convert and is ignored.
                    if (ok) {
                        sub->setInstalledUpdateNumber(std::max(sub->installedUpdateNumber(), number));
                        highestUpdate = std::max(highestUpdate, number);
                    }
                }
            }
            sub->setInstalled(true);
            sub->setEnabled(false);
            anyPresent = true;
            facts.installed = true;
            if (owned) {
                // Outdated content is tested first and outranks missing update files, so an
                // outdated sub-component gets kind 0 even if its updates are missing too.
                if (sub->installedContentVersion() < sub->contentVersion()) {
                    component->setKind(0);
                    hasUpdate = true;
                } else if (anyUpdateMissing) {
                    component->setKind(2);
                    hasUpdate = true;
                }
            }
        }
        // The higher number becomes the last part: update 3 with content 2 gives 1.0.3, and
        // content 2 without updates gives 1.0.2. Both baselines give 1.0.0 and not 1.0.1.
        if (highestUpdate == 0 && highestContent == 1)
            component->setCurrentVersion(QStringLiteral("1.0.0"));
        else
            component->setCurrentVersion(QStringLiteral("1.0.")
                                         + QString::number(std::max(highestUpdate, highestContent)));
        component->setFullyInstalled(allOwnedPresent);
        // Must follow the version set above, which it replaces with the latest one when nothing is
        // present.
        setFoundStatus(component, hasUpdate, anyPresent, facts);
        afterComponent(product, component, facts);
    }
}

// The limit itself is excluded. There is no upper bound, so a date in the future counts as recent.
bool withinLastMonth(const QDateTime &date, const QDateTime &monthAgo)
{
    return date.isValid() && monthAgo < date;
}

} // namespace

// Returns the shared instance itself, so a change made through the reference affects later
// lookups.
InstalledStateConfig &installedStateConfig()
{
    static InstalledStateConfig instance = makeConfig();
    return instance;
}

QDateTime currentUtc()
{
    const auto &clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

// An empty function brings the system clock back.
void setClockForTesting(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

// Looks the host up once and keeps the answer for the life of the process, so a host installed
// meanwhile is not noticed. The leading "::" picks the global function; without it this one would
// call itself.
bool findVeltraneHost()
{
    int &state = veltraneHostState();
    if (state < 0)
        state = ::findVeltraneHost() ? 1 : 0;
    return state == 1;
}

// 1 means present, 0 absent; a negative value makes the next call look again.
void setVeltraneHostForTesting(int installed)
{
    veltraneHostState() = installed;
}

} // namespace catalogue

using namespace catalogue;

// Looks at files directly in the folder, hidden ones included, but not in subfolders. One match is
// enough, so the listing needn't be completed.
bool folderHasLibraryContent(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    if (!dir.exists())
        return false;
    static const QStringList patterns = {QStringLiteral("*.kavolume"), QStringLiteral("*.zovolume"),
                                         QStringLiteral("*.tal"), QStringLiteral("*.tal3d"),
                                         QStringLiteral("*.corvanel")};
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden);
    return it.hasNext();
}

QString readContentVersion(const QString &key)
{
    return niValue(key, "ContentVersion");
}

// Qt converts native separators only on Windows; the replace gives forward slashes on other
// platforms too.
QString readContentDir(const QString &key)
{
    return QDir::fromNativeSeparators(niValue(key, "ContentDir")).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString uninstallKeyDisplayVersion(const QString &productGuid)
{
    return uninstallValue(productGuid, "DisplayVersion");
}

QString uninstallKeyInstallLocation(const QString &productGuid)
{
    return uninstallValue(productGuid, "InstallLocation").replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString uninstallKeyUninstallString(const QString &productGuid)
{
    return uninstallValue(productGuid, "UninstallString");
}

// Reads the JSON block embedded in a binary file: a skipped word, a flag, then at a flag-dependent
// offset the length, followed by the text. Every failure returns 1, the same as a file of the
// first content version.
int readJsonContentVersion(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const auto readU32 = [&file](quint32 &value) {
        uchar bytes[4];
        if (file.read(reinterpret_cast<char *>(bytes), 4) != 4)
            return false;
        value = qFromLittleEndian<quint32>(bytes);
        return true;
    };
    quint32 unused = 0;
    quint32 flag = 0;
    quint32 length = 0;
    if (!readU32(unused) || !readU32(flag))
        return 1;
    // The flag selects where the little-endian length stands: byte 24 or 36, so the JSON starts at
    // 28 or 40.
    if (!file.seek(flag != 0 ? 36 : 24) || !readU32(length))
        return 1;
    // The length comes from the file: never ask for more than the file still holds.
    const qint64 remaining = file.size() - file.pos();
    // With 200 bytes left, a length of 500 gives 1 before any buffer is allocated.
    if (length == 0 || qint64(length) > remaining)
        return 1;
    const QByteArray json = file.read(length);
    if (json.size() != qsizetype(length))
        return 1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return 1;
    const int version = document.object().value(QLatin1String("contentVersion")).toInt();
    // A missing or non-numeric entry converts to 0 and so becomes 1.
    return version != 0 ? version : 1;
}

// Settles where a library or VKS product lies, before refreshSoftwareStatus looks for its files.
// Software is left out, as detectSoftware reads its location from the uninstall entry.
void refreshContentVersion(ProductObject *product)
{
    if (!product)
        return;
    const ProductType::Value type = product->productType();
    if (producttype::isSoftware(type))
        return;
    if (producttype::isVks(type)) {
        for (ComponentObject *component : children<ComponentObject>(product->components())) {
            for (SubComponentObject *sub : children<SubComponentObject>(component->subComponents())) {
                if (sub->name() != QLatin1String("XML") || sub->installedFileNames().isEmpty())
                    continue;
                // The registry key is derived from the XML file's name, so only the sub-component
                // named "XML" can lead to it.
                const QString key = vksRegistryKeyName(sub->installedFileNames().first());
                const QString version = readContentVersion(key);
                // Entries with these versions, or without an existing folder below, leave the
                // component's version and location as they were.
                if (version == QLatin1String("1.0.0.1") || version == QLatin1String("1.0.0.2"))
                    continue;
                const QString dir = readContentDir(key);
                if (dir.isEmpty() || !QFileInfo(dir).isDir())
                    continue;
                component->setCurrentVersion(version);
                component->setLocation(dir);
                // The product lies one level above its components' content folders; if several are
                // found, the last one decides.
                product->setLocation(parentPath(dir));
                break;
            }
        }
        return;
    }
    bool ok = false;
    const QJsonObject database = readProductDatabase(&ok);
    // If the database can't be read, the known location stays instead of being cleared.
    if (!ok)
        return;
    const QString stored = database.value(product->productID()).toString();
    // A stored folder counts only while it holds library files. Otherwise the path is kept as the
    // last known location, which later prevents the status New.
    if (folderHasLibraryContent(stored)) {
        product->setLocation(stored);
    } else {
        product->setLocation(QString());
        if (!stored.isEmpty())
            product->setLastKnownLocation(stored);
    }
}

// Derives the product's status in steps where later ones override earlier ones: installed or
// owned, then New, then Update, then Shop and the rules for hiding. Keep that order when adding a
// case.
void refreshSoftwareStatus(ProductObject *product)
{
    if (!product)
        return;
    {
        // Every part is set first; both passes then run once.
        const ProductObject::HeldPasses held(product);
        // Needed because afterComponent only ever raises the version; a value from an earlier
        // refresh would hide a downgrade.
        product->setCurrentVersion(QString());
        Facts facts;
        const ProductType::Value type = product->productType();
        if (producttype::isSoftware(type))
            detectSoftware(product, facts);
        else if (producttype::isVks(type))
            detectVks(product, facts);
        else if (producttype::isLibrary(type))
            detectLibrary(product, facts);

        product->setFullyInstalled(facts.fully);
        const QDateTime monthAgo = currentUtc().addMonths(-1);
        bool statusSet = false;
        if (facts.installed) {
            product->setStatus(StatusCodes::Installed);
            statusSet = true;
        } else if (facts.owned) {
            // Either date is enough here, but an owned product with a last known location was
            // installed before and stays NotInstalled.
            const bool recent = withinLastMonth(product->boughtOnTime(), monthAgo)
                || withinLastMonth(product->releaseDateTime(), monthAgo);
            product->setStatus(product->lastKnownLocation().isEmpty() && recent ? StatusCodes::New
                                                                                : StatusCodes::NotInstalled);
            statusSet = true;
        }
        // A library recorded on a drive that is not connected is never New, partly installed or not.
        if (statusSet && !product->fullyInstalled() && product->lastKnownLocation().isEmpty()
            && withinLastMonth(product->boughtOnTime(), monthAgo))
            product->setStatus(StatusCodes::New);
        // Comes after New on purpose: a recently bought, partly installed library with an update
        // shows Update.
        if (facts.update)
            product->setStatus(StatusCodes::Update);
        // What is installed is not hidden by these status texts. "Hidden" applies with or without
        // a licence, "Legacy" only without one.
        if (!facts.installed) {
            if (!facts.owned)
                product->setStatus(StatusCodes::Shop);
            if (product->statusText() == QLatin1String("Hidden"))
                product->setHiddenInView(true);
            if (!facts.owned && product->statusText() == QLatin1String("Legacy"))
                product->setHiddenInView(true);
        }
        if (config().alwaysHiddenProductGuids.contains(product->productID().toLower()))
            product->setHiddenInView(true);
        // Has to follow both places that can set New.
        if (product->productID().toLower() == installedStateConfig().neverNewProductGuid
            && product->status() == StatusCodes::New)
            product->setStatus(StatusCodes::NotInstalled);
        // The host lookup stands last, so it runs only for a VKS product that isn't installed. The
        // qualifier is needed because the global function has the same name.
        if (producttype::isVks(type) && !facts.installed && !catalogue::findVeltraneHost())
            product->setHiddenInView(true);
    }
    // Stands after the block so that the hold has ended. Installed parts settle the selection
    // first, and the sizes are then summed from it.
    product->updateInstalledSelection();
    product->updateSelectionSizes();
}
