#include "catalogue/catalogueparser.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <algorithm>

#include <spdlog/spdlog.h>

#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "base/texthelpers.h"

using catalogue::fileIdText;
using catalogue::OwnedDownloadFiles;

namespace {

const QRegularExpression &updateMarker()
{
    static const QRegularExpression re(QStringLiteral("_Update\\d\\d"));
    return re;
}

const QRegularExpression &updateNumber()
{
    static const QRegularExpression re(QStringLiteral("Update(\\d+)"));
    return re;
}

inline QString str(const QJsonObject &o, QLatin1String key)
{
    return o.value(key).toString();
}

inline qint64 kib(const QJsonObject &o, QLatin1String key)
{
    return qint64(o.value(key).toDouble() * 1024);
}

inline int versionOf(const QJsonObject &file)
{
    return int(file.value(QLatin1String("version")).toDouble());
}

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

// An update file name reduced to the full file name it updates.
QString baseNameOfUpdate(const QString &name)
{
    QString base = name;
    base.remove(updateMarker());
    base.replace(QLatin1String("Presets"), QLatin1String("Patches"));
    return base;
}

// Index from installed file name to the sub-components that list it, so a torrent's
// entries are matched in one pass.
QHash<QString, QList<int>> indexInstalledNames(const QList<SubComponentObject *> &subs)
{
    QHash<QString, QList<int>> index;
    for (int i = 0; i < subs.size(); ++i) {
        for (const QString &name : subs.at(i)->installedFileNames())
            index[name].append(i);
    }
    return index;
}

struct TorrentEntry
{
    QString installFileName;
    QString downloadFileName;
    qint64 installBytes = 0;
    qint64 downloadBytes = 0;
    bool hasDownloadName = false;
};

QList<TorrentEntry> torrentEntries(const QJsonObject &file)
{
    QList<TorrentEntry> entries;
    const QJsonArray info = file.value(QLatin1String("torrentInfo")).toArray();
    entries.reserve(info.size());
    for (const QJsonValue &value : info) {
        const QJsonObject o = value.toObject();
        TorrentEntry e;
        e.installFileName = str(o, QLatin1String("installFileName"));
        e.hasDownloadName = o.contains(QLatin1String("downloadFileName"));
        e.downloadFileName = str(o, QLatin1String("downloadFileName"));
        if (!catalogue::isPlainFileName(e.installFileName)
            || (e.hasDownloadName && !catalogue::isPlainFileName(e.downloadFileName))) {
            spdlog::warn("Catalogue: torrent entry with an unsafe file name skipped");
            continue;
        }
        e.installBytes = kib(o, QLatin1String("installFileSize"));
        e.downloadBytes = kib(o, QLatin1String("downloadFileSize"));
        entries.append(std::move(e));
    }
    return entries;
}

void connectSelection(SubComponentObject *sub, ProductObject *product)
{
    QObject::connect(sub, &SubComponentObject::enabledChanged, product, &ProductObject::updateSelectionSizes);
}

} // namespace

CatalogueParser::CatalogueParser(ProductModel &model)
    : m_model(model)
{
}

QString CatalogueParser::renamed(QString text) const
{
    for (const auto &pair : catalogue::config().productLineRenames)
        text.replace(pair.first, pair.second);
    return text;
}

QStringList CatalogueParser::plainNames(const QJsonArray &array) const
{
    QStringList names;
    names.reserve(array.size());
    for (const QJsonValue &value : array) {
        const QString name = value.toString();
        if (!catalogue::isPlainFileName(name)) {
            spdlog::warn("Catalogue: unsafe file name skipped");
            continue;
        }
        names.append(name);
    }
    return names;
}

std::optional<QJsonArray> CatalogueParser::readSeries(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QJsonValue series = document.object().value(QLatin1String("Series"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !series.isArray()) {
        spdlog::error("Product data reply is not the expected JSON");
        return std::nullopt;
    }
    return series.toArray();
}

bool CatalogueParser::parse(const QByteArray &data, QList<QObject *> *newProducts)
{
    const std::optional<QJsonArray> series = readSeries(data);
    if (!series)
        return false;
    begin(*series);
    buildSome(QDeadlineTimer(QDeadlineTimer::Forever));
    newProducts->append(takeNewProducts());
    return true;
}

void CatalogueParser::begin(const QJsonArray &series)
{
    m_hiddenProducts = QSettings().value(QStringLiteral("hiddenProducts")).toStringList();
    m_series = series;
    m_seriesIndex = -1;
    m_seriesProducts = {};
    m_productIndex = 0;
    m_newProducts.clear();
}

bool CatalogueParser::buildSome(const QDeadlineTimer &deadline)
{
    for (;;) {
        while (m_productIndex >= m_seriesProducts.size()) {
            if (++m_seriesIndex >= m_series.size())
                return true;
            const QJsonObject seriesObject = m_series.at(m_seriesIndex).toObject();
            m_seriesName = renamed(str(seriesObject, QLatin1String("DisplayName")));
            m_seriesProducts = seriesObject.value(QLatin1String("Products")).toArray();
            m_productIndex = 0;
        }
        parseProduct(m_seriesProducts.at(m_productIndex++).toObject(), m_seriesName, &m_newProducts);
        if (deadline.hasExpired())
            return m_productIndex >= m_seriesProducts.size() && m_seriesIndex + 1 >= m_series.size();
    }
}

void CatalogueParser::parseProduct(const QJsonObject &object, const QString &seriesName,
                                   QList<QObject *> *newProducts)
{
    const QString id = str(object, QLatin1String("Id")).toLower();
    if (id == catalogue::config().excludedProductGuid)
        return;
    if (!catalogue::isGuidShaped(id)) {
        spdlog::warn("Catalogue: product with an invalid id skipped");
        return;
    }

    ProductObject *product = m_model.getProductFromGuid(id);
    const bool isNew = !product;
    if (product && product->downloadStatus() != StatusCodes::Null)
        return;
    if (isNew)
        product = new ProductObject;

    product->setProductType(typeFor(str(object, QLatin1String("ProductType")), seriesName));
    if (isNew)
        product->setObjectID(QUuid::createUuid().toString());
    product->setSortID(int(object.value(QLatin1String("Priority")).toDouble()));
    product->setProductID(id);
    product->initUserHiddenInView(m_hiddenProducts.contains(id));
    product->setName(renamed(str(object, QLatin1String("FullName"))));
    product->setShortName(renamed(str(object, QLatin1String("DisplayName"))));

    QStringList tags;
    const QJsonArray tagArray = object.value(QLatin1String("Tags")).toArray();
    for (const QJsonValue &tag : tagArray)
        tags.append(tag.toString());
    product->setTags(tags);
    QStringList dependencies;
    const QJsonArray dependencyArray = object.value(QLatin1String("Dependencies")).toArray();
    for (const QJsonValue &dependency : dependencyArray)
        dependencies.append(dependency.toString());
    product->setDependencies(dependencies);
    product->setStatusText(str(object, QLatin1String("Status")));

    const QDateTime released = QDateTime::fromString(str(object, QLatin1String("ReleaseDate")), Qt::ISODate);
    product->setReleaseDate(released.toString(Qt::TextDate));

    product->setProductLine(seriesName);
    if (!m_model.m_productLineFilter.contains(seriesName))
        m_model.m_productLineFilter.append(seriesName);

    product->setShopLink(str(object, QLatin1String("ProductPageUrl")));
    product->setManualLink(str(object, QLatin1String("ManualPageUrl")));
    product->setDescription(str(object, QLatin1String("DescriptionDetailed")));

    const QJsonArray components = object.value(QLatin1String("Components")).toArray();
    if (product->productType() == ProductType::Software)
        buildSoftwareComponents(product, components);
    else
        buildLibraryComponents(product, components);

    finishProduct(product, isNew, newProducts);
}

void CatalogueParser::buildLibraryComponents(ProductObject *product, const QJsonArray &components)
{
    const QStringList &requiredNames = m_model.m_requiredSubComponentNames;
    const auto isRequiredName = [&](const QString &name) {
        for (const QString &marker : requiredNames) {
            if (name.contains(marker))
                return true;
        }
        return false;
    };

    for (const QJsonValue &componentValue : components) {
        const QJsonObject object = componentValue.toObject();
        const QString id = str(object, QLatin1String("Id")).toLower();
        if (!catalogue::isGuidShaped(id)) {
            spdlog::warn("Catalogue: component with an invalid id skipped");
            continue;
        }
        auto *component = qobject_cast<ComponentObject *>(m_model.getCompFromGuid(id));
        const bool isNew = !component;
        if (isNew)
            component = new ComponentObject;
        component->setCompID(id);
        component->setName(renamed(str(object, QLatin1String("DisplayName"))));
        component->setDependencies(product->dependencies());
        if (!isNew)
            component->subComponents()->resetModel();

        // "Standard" first, then the optional parts, then the required ones; each group
        // in array order.
        QList<QJsonObject> standard, optional, required;
        const QJsonArray subArray = object.value(QLatin1String("SubComponents")).toArray();
        for (const QJsonValue &subValue : subArray) {
            const QJsonObject sub = subValue.toObject();
            const QString name = str(sub, QLatin1String("DisplayName"));
            if (name == QLatin1String("Standard"))
                standard.append(sub);
            else if (isRequiredName(name))
                required.append(sub);
            else
                optional.append(sub);
        }

        int highestContentVersion = 1;
        QList<QObject *> subs;
        subs.reserve(subArray.size());
        for (const QList<QJsonObject> *group : {&standard, &optional, &required}) {
            for (const QJsonObject &sub : *group)
                subs.append(buildSubComponent(product, sub, &highestContentVersion));
        }
        component->subComponents()->addMany(subs);

        joinOwnedFiles(product, component);
        if (product->productType() == ProductType::XQJVKS)
            component->setLatestVersion(str(object, QLatin1String("VersionReadable")));
        finishVersions(product, component, highestContentVersion);

        if (isNew) {
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(component->compID(), component);
        }
    }
}

SubComponentObject *CatalogueParser::buildSubComponent(ProductObject *product, const QJsonObject &object,
                                                       int *highestContentVersion)
{
    auto *sub = new SubComponentObject;
    connectSelection(sub, product);
    const QString name = str(object, QLatin1String("DisplayName"));
    sub->setName(name);
    const int contentVersion = int(object.value(QLatin1String("ContentVersion")).toDouble());
    sub->setContentVersion(contentVersion);
    for (const QString &marker : m_model.m_requiredSubComponentNames) {
        if (name.contains(marker)) {
            sub->setRequired(true);
            break;
        }
    }
    *highestContentVersion = qMax(*highestContentVersion, contentVersion);

    const ProductType::Value type = product->productType();
    const bool plainFiles = product->productID() == catalogue::config().plainFilesProductGuid;
    const auto torrentNames = [&](const QStringList &installed) {
        QStringList torrent;
        torrent.reserve(installed.size() * 2);
        for (const QString &file : installed) {
            if (type == ProductType::KALibrary) {
                torrent.append(QString(file).replace(QLatin1String("kavolume"), QLatin1String("x")));
                torrent.append(QString(file).replace(QLatin1String("kavolume"), QLatin1String("y")));
            } else if (type == ProductType::TALPack || plainFiles) {
                torrent.append(file);
            } else if (type == ProductType::ZOLibrary) {
                torrent.append(QString(file).replace(QLatin1String("zovolume"), QLatin1String("z")));
            }
        }
        return torrent;
    };

    const QStringList related = plainNames(object.value(QLatin1String("RelatedFiles")).toArray());
    sub->setInstalledFileNames(related);
    sub->setTorrentFiles(torrentNames(related));
    const QStringList relatedUpdate = plainNames(object.value(QLatin1String("RelatedUpdateFiles")).toArray());
    sub->setInstalledFileNamesUpdate(relatedUpdate);
    sub->setTorrentFilesUpdate(torrentNames(relatedUpdate));

    if (type == ProductType::XQJVKS) {
        sub->setDownloadBytes(kib(object, QLatin1String("DownloadSize")));
        sub->setUpdateDownloadBytes(kib(object, QLatin1String("DownloadSize")));
        sub->setInstalledBytes(kib(object, QLatin1String("InstallationSize")));
        sub->setUpdateInstalledBytes(kib(object, QLatin1String("InstallationSize")));
    } else {
        sub->setDownloadBytes(kib(object, QLatin1String("DownloadSize")));
        sub->setUpdateDownloadBytes(kib(object, QLatin1String("UpdateDownloadSize")));
        sub->setInstalledBytes(kib(object, QLatin1String("InstallationSize")));
        sub->setUpdateInstalledBytes(kib(object, QLatin1String("UpdateInstallationSize")));
    }
    return sub;
}

void CatalogueParser::joinOwnedFiles(ProductObject *product, ComponentObject *component)
{
    const auto found = m_model.m_owned.ownedDownloadFiles.constFind(component->compID());
    if (found == m_model.m_owned.ownedDownloadFiles.constEnd())
        return;
    const OwnedDownloadFiles &owned = *found;
    if (owned.fullStandard.isEmpty() && owned.fullLossless.isEmpty())
        return;

    product->setBoughtOn(owned.lastChange.toString(Qt::TextDate));
    component->setLicenseStatus(true);

    QList<SubComponentObject *> subs;
    for (QObject *object : component->subComponents()->objects()) {
        if (auto *sub = qobject_cast<SubComponentObject *>(object))
            subs.append(sub);
    }

    switch (product->productType()) {
    case ProductType::XQJVKS: {
        const QString fileId = fileIdText(owned.fullStandard);
        component->setDownloadID(fileId);
        component->setUpdateID(fileId);
        const QString original =
            owned.fullStandard.value(QLatin1String("meta")).toObject().value(QLatin1String("originalFileName")).toString();
        if (original.isEmpty() || catalogue::isPlainFileName(original))
            component->setDownloadFileName(original);
        else
            spdlog::warn("Catalogue: unsafe download file name skipped");
        break;
    }
    case ProductType::KALibrary:
        joinKalrionFiles(product, subs, component, owned);
        break;
    case ProductType::ZOLibrary:
    case ProductType::TALPack:
        if (!owned.fullStandard.isEmpty()) {
            component->setDownloadID(fileIdText(owned.fullStandard));
            if (!owned.updateStandard.isEmpty() && versionOf(owned.updateStandard) > versionOf(owned.fullStandard))
                component->setUpdateID(fileIdText(owned.updateStandard));
        }
        if (product->productType() == ProductType::TALPack
            || product->productID() == catalogue::config().plainFilesProductGuid)
            product->setIsLosslessContent(true);
        break;
    default:
        break;
    }
}

void CatalogueParser::joinKalrionFiles(ProductObject *product, const QList<SubComponentObject *> &subs,
                                       ComponentObject *component, const OwnedDownloadFiles &owned)
{
    const QHash<QString, QList<int>> byName = indexInstalledNames(subs);
    const int count = int(subs.size());
    const bool osSufficient = m_model.osVersionSufficient(QString::fromLatin1(catalogue::windows1809));

    if (!owned.fullLossless.isEmpty() && !osSufficient)
        product->setOsVersionInsufficient(true);

    if (!owned.fullLossless.isEmpty() && osSufficient) {
        component->setDownloadID(fileIdText(owned.fullLossless));
        product->setIsLosslessContent(true);
        QList<qint64> sums(count, 0);
        for (const TorrentEntry &e : torrentEntries(owned.fullLossless)) {
            for (int i : byName.value(e.installFileName))
                sums[i] += e.installBytes;
        }
        for (int i = 0; i < count; ++i) {
            subs[i]->setDownloadBytes(sums[i]);
            subs[i]->setInstalledBytes(sums[i]);
            subs[i]->setTorrentFiles(subs[i]->installedFileNames());
        }

        if (owned.updateLossless.isEmpty()) {
            for (SubComponentObject *sub : subs)
                sub->setInstalledFileNamesUpdate({});
        } else {
            if (versionOf(owned.updateLossless) > versionOf(owned.fullLossless))
                component->setUpdateID(fileIdText(owned.updateLossless));
            QList<qint64> updateSums(count, 0);
            QList<QStringList> names(count);
            for (const TorrentEntry &e : torrentEntries(owned.updateLossless)) {
                for (int i : byName.value(baseNameOfUpdate(e.installFileName))) {
                    updateSums[i] += e.installBytes;
                    names[i].append(e.installFileName);
                }
            }
            for (int i = 0; i < count; ++i) {
                subs[i]->setUpdateDownloadBytes(updateSums[i]);
                subs[i]->setUpdateInstalledBytes(updateSums[i]);
                subs[i]->setInstalledFileNamesUpdate(names[i]);
                subs[i]->setTorrentFilesUpdate(names[i]);
            }
        }

        component->setLibRollbackID(fileIdText(owned.fullStandard));
        if (!owned.updateStandard.isEmpty() && versionOf(owned.updateStandard) > versionOf(owned.fullStandard)) {
            component->setLibRollbackUpdateID(fileIdText(owned.updateStandard));
            QList<QStringList> names(count);
            for (const TorrentEntry &e : torrentEntries(owned.updateStandard)) {
                for (int i : byName.value(baseNameOfUpdate(e.installFileName)))
                    names[i].append(e.installFileName);
            }
            for (int i = 0; i < count; ++i) {
                subs[i]->setRollBackFileNamesUpdate(names[i]);
                subs[i]->setPreviousUpdateFileNames(names[i]);
            }
        }
        return;
    }

    if (owned.fullStandard.isEmpty())
        return;
    component->setDownloadID(fileIdText(owned.fullStandard));
    QList<qint64> downloadSums(count, 0), installSums(count, 0);
    for (const TorrentEntry &e : torrentEntries(owned.fullStandard)) {
        const bool firstHalf = e.downloadFileName.endsWith(QLatin1String(".x"));
        for (int i : byName.value(e.installFileName)) {
            downloadSums[i] += e.downloadBytes;
            if (firstHalf)
                installSums[i] += e.installBytes;
        }
    }
    for (int i = 0; i < count; ++i) {
        subs[i]->setDownloadBytes(downloadSums[i]);
        subs[i]->setInstalledBytes(installSums[i]);
        subs[i]->setContentVersion(1);
    }

    if (owned.updateStandard.isEmpty()) {
        for (SubComponentObject *sub : subs)
            sub->setInstalledFileNamesUpdate({});
        return;
    }
    if (versionOf(owned.updateStandard) > versionOf(owned.fullStandard))
        component->setUpdateID(fileIdText(owned.updateStandard));
    QList<qint64> updateDownload(count, 0), updateInstall(count, 0);
    QList<QStringList> installedNames(count), torrentNames(count);
    for (const TorrentEntry &e : torrentEntries(owned.updateStandard)) {
        const bool firstHalf = e.downloadFileName.endsWith(QLatin1String(".x"));
        for (int i : byName.value(baseNameOfUpdate(e.installFileName))) {
            updateDownload[i] += e.downloadBytes;
            if (firstHalf)
                updateInstall[i] += e.installBytes;
            installedNames[i].append(e.installFileName);
            torrentNames[i].append(e.downloadFileName);
        }
    }
    for (int i = 0; i < count; ++i) {
        subs[i]->setUpdateDownloadBytes(updateDownload[i]);
        subs[i]->setUpdateInstalledBytes(updateInstall[i]);
        subs[i]->setInstalledFileNamesUpdate(installedNames[i]);
        subs[i]->setTorrentFilesUpdate(torrentNames[i]);
    }
}

void CatalogueParser::finishVersions(ProductObject *product, ComponentObject *component, int highestContentVersion)
{
    int highestUpdate = 0;
    for (QObject *object : component->subComponents()->objects()) {
        auto *sub = qobject_cast<SubComponentObject *>(object);
        if (!sub)
            continue;
        for (const QString &name : sub->installedFileNamesUpdate()) {
            const QRegularExpressionMatch match = updateNumber().match(name);
            if (!match.hasMatch())
                continue;
            const int number = match.capturedView(1).toInt();
            sub->setLatestUpdateNumber(qMax(sub->latestUpdateNumber(), number));
            highestUpdate = qMax(highestUpdate, number);
        }
    }
    if (product->productType() != ProductType::XQJVKS) {
        if (highestUpdate == 0 && highestContentVersion == 1)
            component->setLatestVersion(QStringLiteral("1.0.0"));
        else
            component->setLatestVersion(QStringLiteral("1.0.") + QString::number(qMax(highestUpdate, highestContentVersion)));
    }
    if (product->latestVersion().isEmpty() || isVersionGreater(component->latestVersion(), product->latestVersion()))
        product->setLatestVersion(component->latestVersion());
}

void CatalogueParser::buildSoftwareComponents(ProductObject *product, const QJsonArray &components)
{
    const QJsonObject first = components.at(0).toObject();
    const QString baseId = str(first, QLatin1String("Id")).toLower();
    if (!catalogue::isGuidShaped(baseId)) {
        spdlog::warn("Catalogue: software product without a valid component id skipped");
        return;
    }
    qint64 installerDownload = 0, installerInstalled = 0;
    const QJsonArray firstSubs = first.value(QLatin1String("SubComponents")).toArray();
    for (const QJsonValue &value : firstSubs) {
        const QJsonObject sub = value.toObject();
        if (str(sub, QLatin1String("InternalName")) == QLatin1String("win")) {
            installerDownload = kib(sub, QLatin1String("DownloadSize"));
            installerInstalled = kib(sub, QLatin1String("InstallationSize"));
            break;
        }
    }

    const auto addInstaller = [&](ComponentObject *component, bool enabled) {
        auto *sub = new SubComponentObject;
        sub->setName(QStringLiteral("Installer"));
        sub->setRequired(true);
        sub->setEnabled(enabled);
        sub->setDownloadBytes(installerDownload);
        sub->setUpdateDownloadBytes(installerDownload);
        sub->setInstalledBytes(installerInstalled);
        sub->setUpdateInstalledBytes(installerInstalled);
        connectSelection(sub, product);
        component->subComponents()->add(sub);
    };
    QString productNameWithout7 = product->name();
    productNameWithout7.remove(QLatin1Char('7'));

    QList<catalogue::InstallerFile> files = m_model.m_owned.ownedInstallerFiles.value(baseId);
    std::stable_sort(files.begin(), files.end(), [](const catalogue::InstallerFile &a, const catalogue::InstallerFile &b) {
        return isVersionGreater(a.versionReadable, b.versionReadable);
    });

    for (const catalogue::InstallerFile &file : std::as_const(files)) {
        if (!catalogue::isPlainFileName(file.versionReadable)) {
            spdlog::warn("Catalogue: installer with an unsafe version text skipped");
            continue;
        }
        const QString compId = baseId + QLatin1Char('_') + file.versionReadable;
        const bool isWin = file.type == QLatin1String("InstallerWin");
        auto *component = qobject_cast<ComponentObject *>(m_model.getCompFromGuid(compId));
        const bool isNew = !component;
        const auto setIdAndOs = [&] {
            if (isWin) {
                component->setDownloadID(file.fileId);
                component->setRequiredOSVersion(file.minOS.isEmpty()
                                                    ? m_model.setMinOSVersionOnComp(product->productID(),
                                                                                    component->latestVersion())
                                                    : file.minOS);
            } else {
                component->setDownloadIDOtherOS(file.fileId);
            }
        };
        if (!isNew) {
            setIdAndOs();
            component->subComponents()->resetModel();
        } else {
            component = new ComponentObject;
            component->setCompID(compId);
            component->setName(productNameWithout7 + QLatin1Char(' ') + file.versionReadable);
            component->setLatestVersion(file.versionReadable);
            setIdAndOs();
            const QString lastChange = file.lastChange.toString(Qt::TextDate);
            if (product->boughtOn().isEmpty()
                || QDateTime::fromString(product->boughtOn(), Qt::TextDate) < file.lastChange)
                product->setBoughtOn(lastChange);
            component->setLicenseStatus(true);
            component->setVersionNumber(file.version);
        }
        addInstaller(component, true);
        if (isWin && !m_model.osVersionSufficient(component->requiredOSVersion())) {
            product->setOsVersionInsufficient(true);
            component->setOsVersionInsufficient(true);
        }
        if (isNew) {
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(compId, component);
        }
    }

    if (product->components()->size() == 0) {
        const QString version = str(first, QLatin1String("VersionReadable"));
        if (catalogue::isPlainFileName(version)) {
            auto *component = new ComponentObject;
            component->setCompID(baseId + QLatin1Char('_') + version);
            component->setName(productNameWithout7 + QLatin1Char(' ') + version);
            component->setLatestVersion(version);
            addInstaller(component, false);
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(component->compID(), component);
        } else {
            spdlog::warn("Catalogue: software product with an unsafe version text has no fallback build");
        }
    }

    QString latest = QStringLiteral("0.0.0");
    for (QObject *object : product->components()->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (component && !component->osVersionInsufficient() && !component->buildNotInDatabase()
            && isVersionGreater(component->latestVersion(), latest))
            latest = component->latestVersion();
    }
    product->setLatestVersion(latest);
    for (QObject *object : product->components()->objects()) {
        if (auto *component = qobject_cast<ComponentObject *>(object))
            component->setIsLatestBuild(component->latestVersion() == latest);
    }
}

void CatalogueParser::finishProduct(ProductObject *product, bool isNew, QList<QObject *> *newProducts)
{
    m_model.setRequiredGroups(product);
    if (product->image().isEmpty() || product->imageWide().isEmpty())
        m_model.setProductPicture(product);
    if (!m_model.m_refreshing) {
        product->setStatus(StatusCodes::Shop);
        m_model.setReplacementGuids(product);
        m_model.setVKSDependencies(product);
    }
    if (isNew) {
        QObject::connect(product, &ProductObject::statusChanged, &m_model, &ProductModel::onProductStatusChanged);
        newProducts->append(product);
        m_model.m_productsByGuid.insert(product->productID(), product);
    }
}
