/*
 * Joins the parsed catalogue with the account's owned files into one flat list of prepared
 * products. readProductData comes first: it parses the reply and keeps a pointer to the series
 * array, which prepareProducts follows without checking it again. prepareProducts cuts the
 * products into slices and runs a Preparer over each on a small pool. For a library product the
 * sub-components are built from the catalogue, then corrected from the owned files; size texts and
 * version come last because they depend on that join. The threads share the document and the owned
 * tables and only read them.
 */
#include "catalogue/productdata.h"

#include <QDateTime>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <functional>

#include <spdlog/spdlog.h>

#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/inputchecks.h"
#include "catalogue/jsonreader_p.h"
#include "platform/memory.h"

namespace catalogue {

// Keeps the parsed tree and a pointer into it together, so the pointer lives exactly as long as
// the values it leads to. Code that holds json::Value pointers from here must keep the document
// alive.
class ProductDataDocument
{
public:
    json::Document document;
    const json::Value *series = nullptr;
};

namespace {

// Accepts ASCII digits alone; QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The name with every "_Update" and two digits removed, "Presets" read as "Patches": the
// full file that an update file updates.
QString baseNameOfUpdate(const QString &name)
{
    static const QLatin1String marker("_Update");
    QString base;
    base.reserve(name.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = name.indexOf(marker, from);
        // A marker too close to the end to have two characters after it cannot be an update
        // suffix, so the rest is copied as it stands.
        if (at < 0 || at + marker.size() + 2 > name.size()) {
            base.append(QStringView(name).mid(from));
            break;
        }
        // "Pads_Update12.x" has the marker at 4 and its digits at 11 and 12: "Pads" is copied, the
        // search goes on at 13, and the result is "Pads.x".
        if (isDigit(name.at(at + marker.size())) && isDigit(name.at(at + marker.size() + 1))) {
            base.append(QStringView(name).mid(from, at - from));
            from = at + marker.size() + 2;
        } else {
            // No two digits follow, so the text is kept. Copying just up to and including the
            // underscore moves the search on by one character and loses nothing.
            base.append(QStringView(name).mid(from, at + 1 - from));
            from = at + 1;
        }
    }
    base.replace(QLatin1String("Presets"), QLatin1String("Patches"));
    return base;
}

// The number after the first "Update" that is followed by digits, 0 when there is none or
// it is too large.
int updateNumberOf(const QString &name)
{
    static const QLatin1String word("Update");
    // In "Update_Update07" the first match has no digits behind it and is passed over; the second
    // gives 7.
    for (qsizetype at = name.indexOf(word); at >= 0; at = name.indexOf(word, at + 1)) {
        qsizetype end = at + word.size();
        while (end < name.size() && isDigit(name.at(end)))
            ++end;
        if (end > at + word.size())
            return QStringView(name).mid(at + word.size(), end - at - word.size()).toInt();
    }
    return 0;
}

// The pairs are applied one after another, each to the text the one before it left, so their order
// in the configuration can matter.
QString renamed(QString text)
{
    for (const auto &pair : config().productLineRenames)
        text.replace(pair.first, pair.second);
    return text;
}

// The catalogue's own type text decides first; the series name counts only when that text is none
// of the known ones. A "TalPro" product in the "VKS" series is therefore a TALPack, and what
// matches nothing is Software.
ProductType::Value typeFor(const QString &text, const QString &seriesName)
{
    if (text == QLatin1String("LibraryTypeXY") || text == QLatin1String("LibraryTypeXYC")
        || text == QLatin1String("LibraryTypeC"))
        return ProductType::KALibrary;
    if (text == QLatin1String("LibraryTypeZ"))
        return ProductType::ZOLibrary;
    if (text == QLatin1String("TalPro"))
        return ProductType::TALPack;
    if (seriesName == QLatin1String("VKS"))
        return ProductType::XQJVKS;
    return ProductType::Software;
}

// Unsafe names are left out, so the result can be shorter than the array and its positions need
// not match the array's.
QStringList plainNames(const json::Value &object, const char *key)
{
    QStringList names;
    const auto values = json::array(object, key);
    names.reserve(values.Size());
    for (const json::Value &value : values) {
        QString name = json::text(&value);
        if (!isPlainFileName(name)) {
            spdlog::warn("Catalogue: unsafe file name skipped");
            continue;
        }
        names.append(std::move(name));
    }
    return names;
}

// Turns one catalogue product at a time into its prepared form. It holds references to the owned
// tables and the options, so both must outlive it, and it carries nothing over from one product to
// the next.
class Preparer
{
public:
    Preparer(const OwnedProductsTables &owned, const PrepareOptions &options)
        : m_owned(owned)
        , m_options(options)
    {}

    std::optional<PreparedProduct> product(const json::Value &object, const QString &seriesName);

private:
    // A marker counts wherever it stands in the name, with case respected. An empty marker would
    // make each name a required one, since an empty text is contained in any text.
    bool isRequiredName(const QString &name) const
    {
        return std::any_of(m_options.requiredSubComponentNames.begin(), m_options.requiredSubComponentNames.end(),
                           [&name](const QString &marker) { return name.contains(marker); });
    }
    void libraryComponents(PreparedProduct &product, const json::Value &components);
    PreparedSubComponent subComponent(const PreparedProduct &product, const json::Value &object,
                                      int *highestContentVersion) const;
    void joinOwnedFiles(const PreparedProduct &product, PreparedComponent &component) const;
    void joinKalrionFiles(PreparedComponent &component, const OwnedDownloadFiles &owned) const;
    PreparedSoftware software(const json::Value &components) const;

    const OwnedProductsTables &m_owned;
    const PrepareOptions &m_options;
};

std::optional<PreparedProduct> Preparer::product(const json::Value &object, const QString &seriesName)
{
    // Lower case comes before the comparison with the excluded id, which is exact. The excluded
    // product is dropped silently, an invalid id with a log line.
    const QString id = json::text(object, "Id").toLower();
    if (id == config().excludedProductGuid)
        return std::nullopt;
    if (!isGuidShaped(id)) {
        spdlog::warn("Catalogue: product with an invalid id skipped");
        return std::nullopt;
    }
    PreparedProduct product;
    product.id = id;
    product.type = typeFor(json::text(object, "ProductType"), seriesName);
    product.sortID = int(json::number(object, "Priority"));
    product.name = renamed(json::text(object, "FullName"));
    product.shortName = renamed(json::text(object, "DisplayName"));
    product.tags = json::texts(object, "Tags");
    product.dependencies = json::texts(object, "Dependencies");
    product.statusText = json::text(object, "Status");
    // The date is turned into text and the time is read back from that text, so the two agree and
    // fractions of a second are gone from both. A date that cannot be read gives an empty text and
    // an invalid time.
    product.releaseDate = QDateTime::fromString(json::text(object, "ReleaseDate"), Qt::ISODate).toString(Qt::TextDate);
    product.releaseDateTime = QDateTime::fromString(product.releaseDate, Qt::TextDate);
    product.productLine = seriesName;
    product.shopLink = json::text(object, "ProductPageUrl");
    product.manualLink = json::text(object, "ManualPageUrl");
    product.description = json::text(object, "DescriptionDetailed");

    // RapidJSON's GetArray requires an array, so a missing or differently typed "Components" is
    // replaced by an empty one. It is static because a reference to it is passed on. Such a
    // product is still returned, just without components.
    static const json::Value emptyArray(rapidjson::kArrayType);
    const json::Value *components = json::member(object, "Components");
    const json::Value &componentArray = components && components->IsArray() ? *components : emptyArray;
    if (producttype::isSoftware(product.type))
        product.software = software(componentArray);
    else
        libraryComponents(product, componentArray);
    return product;
}

// Builds the components of a library product. An invalid component id drops that component alone;
// the product and its other components stay.
void Preparer::libraryComponents(PreparedProduct &product, const json::Value &components)
{
    for (const json::Value &object : components.GetArray()) {
        PreparedComponent component;
        component.id = json::text(object, "Id").toLower();
        if (!isGuidShaped(component.id)) {
            spdlog::warn("Catalogue: component with an invalid id skipped");
            continue;
        }
        component.name = renamed(json::text(object, "DisplayName"));

        // "Standard" first, then the optional parts, then the required ones; each group in
        // array order.
        QList<const json::Value *> standard, optional, required;
        for (const json::Value &sub : json::array(object, "SubComponents")) {
            const QString name = json::text(sub, "DisplayName");
            // Tested before the required markers, so a part named exactly "Standard" leads the
            // list even if a marker matches it. Its required flag is set separately in
            // subComponent.
            if (name == QLatin1String("Standard"))
                standard.append(&sub);
            else if (isRequiredName(name))
                required.append(&sub);
            else
                optional.append(&sub);
        }
        // Starts at 1, so content versions of 0 or below count as the first version. Each
        // subComponent call below raises it through the pointer.
        int highestContentVersion = 1;
        component.subComponents.reserve(standard.size() + optional.size() + required.size());
        for (const QList<const json::Value *> *group : {&standard, &optional, &required}) {
            for (const json::Value *sub : *group)
                component.subComponents.append(subComponent(product, *sub, &highestContentVersion));
        }

        // Must run after the sub-components exist, because torrent entries are matched by their
        // installed names, and before the loop below, because it may replace the update names and
        // byte counts that the loop reads.
        joinOwnedFiles(product, component);

        int highestUpdate = 0;
        for (PreparedSubComponent &sub : component.subComponents) {
            for (const QString &name : std::as_const(sub.installedFileNamesUpdate)) {
                const int number = updateNumberOf(name);
                sub.latestUpdateNumber = qMax(sub.latestUpdateNumber, number);
                highestUpdate = qMax(highestUpdate, number);
            }
            sub.sizeDownload = formatDataSize(sub.downloadBytes);
            sub.sizeInstalled = formatDataSize(sub.installedBytes);
        }
        // Outside VKS the version is made from the highest number found. Updates 3 and 12 with
        // content version 2 give "1.0.12"; content version 2 without updates gives "1.0.2"; no
        // updates and content version 1 give "1.0.0".
        if (producttype::isVks(product.type))
            component.latestVersion = json::text(object, "VersionReadable");
        else if (highestUpdate == 0 && highestContentVersion == 1)
            component.latestVersion = QStringLiteral("1.0.0");
        else
            component.latestVersion = QStringLiteral("1.0.")
                + QString::number(qMax(highestUpdate, highestContentVersion));
        product.components.append(std::move(component));
    }
}

// Fills a sub-component from the catalogue alone. For an owned KALibrary, joinKalrionFiles later
// replaces sizes and names with those of the torrents.
PreparedSubComponent Preparer::subComponent(const PreparedProduct &product, const json::Value &object,
                                            int *highestContentVersion) const
{
    PreparedSubComponent sub;
    sub.name = json::text(object, "DisplayName");
    sub.contentVersion = int(json::number(object, "ContentVersion"));
    sub.required = isRequiredName(sub.name);
    *highestContentVersion = qMax(*highestContentVersion, sub.contentVersion);

    const ProductType::Value type = product.type;
    const bool plainFiles = product.id == config().plainFilesProductGuid;
    // Derives the names used inside the torrent from the installed ones. A Ka library has two per
    // file: "Pad.kavolume" gives "Pad.x" and "Pad.y". In a ZO library "Pad.zovolume" gives
    // "Pad.z", except for the plain-files product, which is tested earlier and keeps its names.
    // For other types the list stays empty.
    const auto torrentNames = [&](const QStringList &installed) {
        QStringList torrent;
        torrent.reserve(installed.size() * 2);
        for (const QString &file : installed) {
            if (producttype::isKaLibrary(type)) {
                torrent.append(QString(file).replace(QLatin1String("kavolume"), QLatin1String("x")));
                torrent.append(QString(file).replace(QLatin1String("kavolume"), QLatin1String("y")));
            } else if (producttype::isTalPack(type) || plainFiles) {
                torrent.append(file);
            } else if (producttype::isZoLibrary(type)) {
                torrent.append(QString(file).replace(QLatin1String("zovolume"), QLatin1String("z")));
            }
        }
        return torrent;
    };
    sub.installedFileNames = plainNames(object, "RelatedFiles");
    sub.torrentFiles = torrentNames(sub.installedFileNames);
    sub.installedFileNamesUpdate = plainNames(object, "RelatedUpdateFiles");
    sub.torrentFilesUpdate = torrentNames(sub.installedFileNamesUpdate);

    sub.downloadBytes = json::kib(object, "DownloadSize");
    sub.installedBytes = json::kib(object, "InstallationSize");
    // Where an update replaces the whole content, its sizes are those of the full download, and
    // the catalogue's update sizes are not read.
    if (producttype::updatesWhole(type)) {
        sub.updateDownloadBytes = sub.downloadBytes;
        sub.updateInstalledBytes = sub.installedBytes;
    } else {
        sub.updateDownloadBytes = json::kib(object, "UpdateDownloadSize");
        sub.updateInstalledBytes = json::kib(object, "UpdateInstallationSize");
    }
    return sub;
}

// Marks the component as owned and fills in its download ids. An entry without any full file
// changes nothing: an update alone does not make a component owned.
void Preparer::joinOwnedFiles(const PreparedProduct &product, PreparedComponent &component) const
{
    const auto found = m_owned.ownedDownloadFiles.constFind(component.id);
    if (found == m_owned.ownedDownloadFiles.constEnd())
        return;
    const OwnedDownloadFiles &owned = *found;
    if (owned.fullStandard.isEmpty() && owned.fullLossless.isEmpty())
        return;

    // Goes through text like the release date, so the text and the time agree to the second.
    component.boughtOn = owned.lastChange.toString(Qt::TextDate);
    component.boughtOnTime = QDateTime::fromString(component.boughtOn, Qt::TextDate);
    component.owned = true;

    switch (product.type) {
    case ProductType::XQJVKS: {
        // Both ids name the full file, so an update fetches the same file again. An unsafe
        // original name leaves downloadFileName unset but keeps the ids.
        component.downloadID = fileIdText(owned.fullStandard);
        component.updateID = fileIdText(owned.fullStandard);
        const QString &original = owned.fullStandard.originalFileName;
        if (original.isEmpty() || isPlainFileName(original))
            component.downloadFileName = original;
        else
            spdlog::warn("Catalogue: unsafe download file name skipped");
        break;
    }
    case ProductType::KALibrary: joinKalrionFiles(component, owned); break;
    case ProductType::ZOLibrary:
    case ProductType::TALPack:
        // An update id is set only for a strictly newer version: full 3 with update 3 sets none,
        // update 4 does. With a lossless file alone the component stays owned, but no id is set
        // here.
        if (!owned.fullStandard.isEmpty()) {
            component.downloadID = fileIdText(owned.fullStandard);
            if (!owned.updateStandard.isEmpty() && owned.updateStandard.version > owned.fullStandard.version)
                component.updateID = fileIdText(owned.updateStandard);
        }
        if (producttype::isTalPack(product.type) || product.id == config().plainFilesProductGuid)
            component.losslessContent = true;
        break;
    default: break;
    }
}

// Picks the lossless or the standard files of a KALibrary and recomputes sizes and names per
// sub-component from the torrent entries. Entries whose name no sub-component lists are counted
// nowhere.
void Preparer::joinKalrionFiles(PreparedComponent &component, const OwnedDownloadFiles &owned) const
{
    QList<PreparedSubComponent> &subs = component.subComponents;
    const qsizetype count = subs.size();
    // Installed file name -> the sub-components that list it, so a torrent's entries are
    // matched in one pass.
    QHash<QString, QList<qsizetype>> byName;
    // A name listed by two sub-components leads to both positions, so its bytes count towards
    // each. Positions stay valid because the list is not resized in this method.
    for (qsizetype i = 0; i < count; ++i) {
        for (const QString &name : std::as_const(subs.at(i).installedFileNames))
            byName[name].append(i);
    }
    const bool lossless = !owned.fullLossless.isEmpty();

    // The flag does not end the work: with a standard file present, the component goes on to the
    // standard part further down.
    if (lossless && !m_options.losslessSupported)
        component.osVersionInsufficient = true;

    if (lossless && m_options.losslessSupported) {
        component.downloadID = fileIdText(owned.fullLossless);
        component.losslessContent = true;
        QList<qint64> sums(count, 0);
        for (const TorrentEntry &e : owned.fullLossless.torrentInfo) {
            for (qsizetype i : byName.value(e.installFileName))
                sums[i] += e.installBytes;
        }
        // Download and installed size are the same sum here, and the torrent uses the installed
        // names, so the ".x" and ".y" names made in subComponent are replaced.
        for (qsizetype i = 0; i < count; ++i) {
            subs[i].downloadBytes = sums[i];
            subs[i].installedBytes = sums[i];
            subs[i].torrentFiles = subs[i].installedFileNames;
        }

        // Without an update file the catalogue's update names must go, or libraryComponents would
        // read a version from updates that cannot be had.
        if (owned.updateLossless.isEmpty()) {
            for (PreparedSubComponent &sub : subs)
                sub.installedFileNamesUpdate.clear();
        } else {
            // Just the id depends on the version being newer; the update sizes and names below are
            // taken from the torrent either way.
            if (owned.updateLossless.version > owned.fullLossless.version)
                component.updateID = fileIdText(owned.updateLossless);
            QList<qint64> updateSums(count, 0);
            QList<QStringList> names(count);
            for (const TorrentEntry &e : owned.updateLossless.torrentInfo) {
                // "Pads_Update03.kavolume" is looked up as "Pads.kavolume", so it lands with the
                // sub-component that lists the full file. Several updates of one file add up.
                for (qsizetype i : byName.value(baseNameOfUpdate(e.installFileName))) {
                    updateSums[i] += e.installBytes;
                    names[i].append(e.installFileName);
                }
            }
            for (qsizetype i = 0; i < count; ++i) {
                subs[i].updateDownloadBytes = updateSums[i];
                subs[i].updateInstalledBytes = updateSums[i];
                subs[i].installedFileNamesUpdate = names[i];
                subs[i].torrentFilesUpdate = names[i];
            }
        }

        // The standard files serve as the way back from lossless. Their update is offered under
        // the same rule of a strictly newer version, and its names are kept apart from the
        // lossless update names.
        component.libRollbackID = fileIdText(owned.fullStandard);
        if (!owned.updateStandard.isEmpty() && owned.updateStandard.version > owned.fullStandard.version) {
            component.libRollbackUpdateID = fileIdText(owned.updateStandard);
            QList<QStringList> names(count);
            for (const TorrentEntry &e : owned.updateStandard.torrentInfo) {
                for (qsizetype i : byName.value(baseNameOfUpdate(e.installFileName)))
                    names[i].append(e.installFileName);
            }
            for (qsizetype i = 0; i < count; ++i) {
                subs[i].rollBackFileNamesUpdate = names[i];
                subs[i].previousUpdateFileNames = names[i];
            }
        }
        return;
    }

    // Reached with no standard file when the lossless one is not supported here: the component
    // stays owned and flagged, with the catalogue's sizes and no download id.
    if (owned.fullStandard.isEmpty())
        return;
    component.downloadID = fileIdText(owned.fullStandard);
    QList<qint64> downloadSums(count, 0), installSums(count, 0);
    for (const TorrentEntry &e : owned.fullStandard.torrentInfo) {
        // Two downloads, ".x" and ".y", make up one installed file, so the installed size is added
        // for the ".x" entry alone. Halves of 300 and 500 bytes that install to 700 give a
        // download of 800 and an installed size of 700, not 1400.
        const bool firstHalf = e.downloadFileName.endsWith(QLatin1String(".x"));
        for (qsizetype i : byName.value(e.installFileName)) {
            downloadSums[i] += e.downloadBytes;
            if (firstHalf)
                installSums[i] += e.installBytes;
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        subs[i].downloadBytes = downloadSums[i];
        subs[i].installedBytes = installSums[i];
        // The highest content version was gathered from the catalogue before this join, so
        // resetting it here does not lower the component's latestVersion.
        subs[i].contentVersion = 1;
    }

    if (owned.updateStandard.isEmpty()) {
        for (PreparedSubComponent &sub : subs)
            sub.installedFileNamesUpdate.clear();
        return;
    }
    if (owned.updateStandard.version > owned.fullStandard.version)
        component.updateID = fileIdText(owned.updateStandard);
    QList<qint64> updateDownload(count, 0), updateInstall(count, 0);
    QList<QStringList> installedNames(count), torrentNames(count);
    for (const TorrentEntry &e : owned.updateStandard.torrentInfo) {
        // The same halves rule as for the full file: both entries count for the download, the ".x"
        // one for the installed size.
        const bool firstHalf = e.downloadFileName.endsWith(QLatin1String(".x"));
        for (qsizetype i : byName.value(baseNameOfUpdate(e.installFileName))) {
            updateDownload[i] += e.downloadBytes;
            if (firstHalf)
                updateInstall[i] += e.installBytes;
            installedNames[i].append(e.installFileName);
            torrentNames[i].append(e.downloadFileName);
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        subs[i].updateDownloadBytes = updateDownload[i];
        subs[i].updateInstalledBytes = updateInstall[i];
        subs[i].installedFileNamesUpdate = installedNames[i];
        subs[i].torrentFilesUpdate = torrentNames[i];
    }
}

// Reads the first component only. When that has no usable id the result stays empty, with an empty
// baseId, and product still returns the product.
PreparedSoftware Preparer::software(const json::Value &components) const
{
    PreparedSoftware software;
    // The emptiness test must come first, because RapidJSON does not allow indexing past the end
    // of an array.
    if (components.Empty() || !components[0].IsObject()) {
        spdlog::warn("Catalogue: software product without a valid component id skipped");
        return software;
    }
    const json::Value &first = components[0];
    const QString baseId = json::text(first, "Id").toLower();
    if (!isGuidShaped(baseId)) {
        spdlog::warn("Catalogue: software product without a valid component id skipped");
        return software;
    }
    software.baseId = baseId;
    for (const json::Value &sub : json::array(first, "SubComponents")) {
        if (json::textIs(sub, "InternalName", "win")) {
            software.installerDownloadBytes = json::kib(sub, "DownloadSize");
            software.installerInstalledBytes = json::kib(sub, "InstallationSize");
            break;
        }
    }
    software.fallbackVersion = json::text(first, "VersionReadable");

    // A copy of the list: sorting and moving from it leaves the shared table untouched while other
    // threads read it. An id without installers gives an empty list.
    QList<InstallerFile> files = m_owned.ownedInstallerFiles.value(baseId);
    // Newest version first; installers with equal versions keep the order of the table.
    std::stable_sort(files.begin(), files.end(), [](const InstallerFile &a, const InstallerFile &b) {
        return isVersionGreater(a.versionReadable, b.versionReadable);
    });
    for (InstallerFile &file : files) {
        if (!isPlainFileName(file.versionReadable)) {
            spdlog::warn("Catalogue: installer with an unsafe version text skipped");
            continue;
        }
        software.installers.append(std::move(file));
    }
    return software;
}

} // namespace

// The document is created in its shared place before parsing, so the series pointer stays valid
// when the result is handed on. A null result stands for a failed parse as well as for a missing
// or wrongly typed "Series".
std::shared_ptr<const ProductDataDocument> readProductData(QByteArray data)
{
    auto document = std::make_shared<ProductDataDocument>();
    if (document->document.parse(std::move(data)))
        document->series = json::member(document->document.root(), "Series");
    if (!document->series || !document->series->IsArray()) {
        spdlog::error("Product data reply is not the expected JSON");
        return nullptr;
    }
    return document;
}

// Needs a document that readProductData returned, and blocks until the slices are done. The result
// keeps catalogue order; a product listed in two series appears once for each, with that series'
// name.
QList<PreparedProduct> prepareProducts(const ProductDataDocument &document, const OwnedProductsTables &owned,
                                       const PrepareOptions &options)
{
    // Every product with its series' name, in catalogue order.
    struct Listed
    {
        const json::Value *object;
        // An index rather than a pointer, because seriesNames still grows while the list is filled
        // and may move its strings.
        qsizetype series;
    };
    QStringList seriesNames;
    QList<Listed> listed;
    for (const json::Value &series : document.series->GetArray()) {
        seriesNames.append(renamed(json::text(series, "DisplayName")));
        for (const json::Value &object : json::array(series, "Products"))
            listed.append({&object, seriesNames.size() - 1});
    }

    // Slices of the list on a few threads at once (the calling thread takes part); the
    // document and the tables are only read. Preparing allocates much: more threads than
    // the allocator has heaps would wait for them.
    static QThreadPool *const pool = [] {
        // Created on the first call and kept for the life of the program, so calls that overlap
        // share its thread limit.
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(platform::SharedHeapCount);
        return threads;
    }();
    constexpr qsizetype sliceSize = 512;
    QList<QPair<qsizetype, qsizetype>> slices;
    // 1200 products give the ranges 0 to 512, 512 to 1024 and 1024 to 1200, each end excluded. No
    // products give no slices and an empty result.
    for (qsizetype from = 0; from < listed.size(); from += sliceSize)
        slices.append({from, std::min(listed.size(), from + sliceSize)});
    // Captures by reference, which holds because blockingMapped returns only when the last slice
    // is finished. Each slice has its own Preparer and result list, so no locking is needed.
    const std::function<QList<PreparedProduct>(const QPair<qsizetype, qsizetype> &)> prepareSlice =
        [&](const QPair<qsizetype, qsizetype> &slice) {
            Preparer preparer(owned, options);
            QList<PreparedProduct> products;
            products.reserve(slice.second - slice.first);
            for (qsizetype i = slice.first; i < slice.second; ++i) {
                if (std::optional<PreparedProduct> product = preparer.product(*listed.at(i).object,
                                                                              seriesNames.at(listed.at(i).series)))
                    products.append(std::move(*product));
            }
            return products;
        };
    // The results come back in the order of the slices, whichever thread finishes first, so
    // joining them below restores catalogue order.
    QList<QList<PreparedProduct>> prepared = QtConcurrent::blockingMapped(pool, slices, prepareSlice);

    QList<PreparedProduct> products;
    products.reserve(listed.size());
    for (QList<PreparedProduct> &slice : prepared) {
        for (PreparedProduct &product : slice)
            products.append(std::move(product));
    }
    return products;
}

} // namespace catalogue
