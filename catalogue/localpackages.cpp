// Products brought in from the local disk (package descriptors, dropped files, the beta cache,
// the hard-drive product) and products opened from product links.
#include "catalogue/productmodel.h"

#include "base/constants.h"
#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/packagedescriptor.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace {

const QString otherProducts = QStringLiteral("Other Products");

// Product line of a package whose catalogue entry is unknown, from its title; the first
// matching rule decides.
QString productLineFromTitle(const QString &title)
{
    // One rule: text is searched for anywhere in the title, or only at its start when prefix is
    // set. The alternative is a second text that also matches; it is looked at only by rules
    // without prefix.
    struct Rule
    {
        QLatin1String text;
        QLatin1String alternative;
        bool prefix;
        const char *line;
    };
    // The order matters because the search ends at the first match, and letter case counts.
    // "Kalrion Strings" gives "Kalrion", not "Kalrion Strings", and "Epic Choir" gives "Vocal
    // Collection" because the "Choir" rule stands before the "Epic" prefix.
    static const Rule rules[] = {
        {QLatin1String("Kalrion"), QLatin1String(), false, "Kalrion"},
        {QLatin1String("Strings"), QLatin1String(), false, "Kalrion Strings"},
        {QLatin1String("Brass"), QLatin1String(), false, "Kalrion Brass"},
        {QLatin1String("Woodwinds"), QLatin1String(), false, "Kalrion Woodwinds"},
        {QLatin1String("Percussion"), QLatin1String(), false, "Kalrion Percussion"},
        {QLatin1String("Choir"), QLatin1String("Voices"), false, "Vocal Collection"},
        {QLatin1String("Piano"), QLatin1String(), false, "Keys"},
        {QLatin1String("Room"), QLatin1String(), false, "Room Packs"},
        {QLatin1String("Synth"), QLatin1String(), false, "Synth Collection"},
        {QLatin1String("ZO "), QLatin1String(), true, "ZO Libraries"},
        {QLatin1String("Epic"), QLatin1String(), true, "Epic Series"},
    };
    for (const Rule &rule : rules) {
        // The size check is needed: every string contains the empty string, so without it a rule
        // with no alternative would match every title.
        const bool match = rule.prefix
            ? title.startsWith(rule.text)
            : title.contains(rule.text) || (rule.alternative.size() > 0 && title.contains(rule.alternative));
        if (match)
            return QString::fromLatin1(rule.line);
    }
    return otherProducts;
}

// Matches parts of the name with letter case counting; an empty list of parts gives false.
bool nameContainsAny(const QString &name, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (name.contains(part))
            return true;
    }
    return false;
}

QStringList replacedEach(const QStringList &names, const QString &from, const QString &to)
{
    QStringList result;
    result.reserve(names.size());
    // Each name is taken by value because replace() changes the string in place, and the caller's
    // list must stay as it is.
    for (QString name : names)
        result.append(name.replace(from, to));
    return result;
}

} // namespace

// Brings the package described by the file at path into the model: finds or creates the product,
// finds or creates its component, then raises the product's version and source flags. Null means
// that the descriptor was unusable or that an update names an unknown product. A non-null result
// does not mean that something changed, since several early returns hand back the product
// untouched.
ProductObject *ProductModel::createProductFromPackageFile(const QString &path, const QString &torrentFile,
                                                          const QString &vksZip)
{
    const std::optional<PackageDescriptor> read = readPackageDescriptor(path);
    if (!read)
        return nullptr;
    const PackageDescriptor &d = *read;
    // Unreadable files and descriptors without ids name no product: nothing to register.
    if (d.productGuid.isEmpty() || d.componentGuid.isEmpty())
        return nullptr;

    const QString productLine = producttype::isVks(d.productType) ? QStringLiteral("VKS")
                                                                  : productLineFromTitle(d.title);

    ProductObject *product = getProductFromGuid(d.productGuid);
    // Only a full package may create a product; an update can only add to one that is already
    // known.
    if (!d.update && !product) {
        product = new ProductObject;
        product->setIsBetaProduct(true);
        connect(product, &ProductObject::statusChanged, this, &ProductModel::onProductStatusChanged);
        product->setObjectID(QUuid::createUuid().toString());
        product->setProductID(d.productGuid);
        product->setName(d.title);
        product->setShortName(d.shortName);
        product->setProductLine(productLine);
        // The hidden list in the settings holds product GUIDs, so a product created anew takes up
        // the user's earlier choice to hide it.
        product->initUserHiddenInView(
            QSettings().value(QStringLiteral("hiddenProducts")).toStringList().contains(d.productGuid));
        product->setProductType(d.productType);
        // Each line is entered in the filter once, and the signal is sent only when the list
        // really grew.
        if (!m_productLineFilter.contains(productLine)) {
            m_productLineFilter.append(productLine);
            emit productLineFilterChanged();
        }
        setReplacementGuids(product);
        setVKSDependencies(product);
        // The new product goes into both the object list and the GUID table; keep the two in step
        // when changing this.
        m_products->add(product);
        m_productsByGuid.insert(d.productGuid, product);
    }

    // Updates lying below m_ohdLocation are ignored. From here on product is not null: a full
    // package has created it if needed, and an update without a product has returned.
    if (d.update && (!product || (!m_ohdLocation.isEmpty() && path.startsWith(m_ohdLocation))))
        return product;

    auto *component = qobject_cast<ComponentObject *>(getCompFromGuid(d.componentGuid));
    // An update needs its component as well. The branch below that builds a new component is
    // therefore reached by full packages only.
    if (d.update && !component)
        return product;

    // Makes an enabled, owned subcomponent. It is enabled before the signal is connected, so
    // creating it does not set off updateSelectionSizes through this connection; later changes do.
    // The lambda uses product and may only be called once that is known not to be null.
    const auto makeSub = [&](const QString &name) {
        auto *sub = new SubComponentObject;
        sub->setName(name);
        sub->setEnabled(true);
        sub->setOwned(true);
        connect(sub, &SubComponentObject::enabledChanged, product, &ProductObject::updateSelectionSizes);
        return sub;
    };

    if (!component) {
        component = new ComponentObject;
        component->setIsBetaComp(true);
        component->setCompID(d.componentGuid);
        component->setName(d.description);
        product->setTags(QStringList(product->tags()) << d.title.toLower() << d.description.toLower());
        // The source is chosen in this order: a torrent file if given, else the zip, else the
        // descriptor's own path.
        if (!torrentFile.isEmpty())
            component->setPackageFile(torrentFile);
        else
            component->setLocalSource(vksZip.isEmpty() ? path : vksZip);
        component->setLicenseStatus(true);
        // Starts at 1, so a package whose files carry no higher content version ends up as
        // "1.0.1".
        int highestContentVersion = 1;

        QList<QObject *> subs;
        if (producttype::isKaLibrary(d.productType)) {
            // Sorts the files into the order in which the subcomponents are listed: "Standard"
            // first, then the optional ones, then those whose title contains a required name. The
            // order within each group is that of the descriptor.
            QList<PackageDescriptor::File> standard, plain, required;
            for (const PackageDescriptor::File &f : d.files) {
                if (f.title == QLatin1String("Standard"))
                    standard.append(f);
                else if (!nameContainsAny(f.title, m_requiredSubComponentNames))
                    plain.append(f);
                else
                    required.append(f);
            }
            for (const PackageDescriptor::File &f : standard + plain + required) {
                SubComponentObject *sub = makeSub(f.title);
                sub->setContentVersion(f.contentVersion);
                highestContentVersion = std::max(highestContentVersion, f.contentVersion);
                sub->setInstalledBytes(f.installedSize);
                sub->setInstalledFileNames({f.file});
                if (d.isKa2) {
                    sub->setTorrentFiles({f.file});
                } else {
                    // Two copies are needed because replace() changes the string in place.
                    // "Piano.kavolume" gives the torrent files "Piano.x" and "Piano.y", while a
                    // Ka2 package uses the volume's own name.
                    QString x = f.file, y = f.file;
                    sub->setTorrentFiles({x.replace(QLatin1String("kavolume"), QLatin1String("x")),
                                          y.replace(QLatin1String("kavolume"), QLatin1String("y"))});
                }
                sub->setRequired(nameContainsAny(f.title, m_requiredSubComponentNames));
                subs.append(sub);
            }
        } else if (producttype::isVks(d.productType)) {
            // These subcomponents get neither a content version nor torrent files; the component's
            // version comes from the descriptor's currentVersion instead.
            for (const PackageDescriptor::File &f : d.files) {
                SubComponentObject *sub = makeSub(f.title);
                sub->setRequired(nameContainsAny(f.title, m_requiredSubComponentNames));
                sub->setInstalledBytes(f.installedSize);
                sub->setInstalledFileNames({f.file});
                subs.append(sub);
            }
        } else {
            // All other product types get a single subcomponent that holds every file of the
            // package and the sum of their sizes.
            SubComponentObject *sub = makeSub(QStringLiteral("Content"));
            qint64 bytes = 0;
            QStringList files;
            for (const PackageDescriptor::File &f : d.files) {
                bytes += f.installedSize;
                files.append(f.file);
                sub->setContentVersion(f.contentVersion);
                highestContentVersion = std::max(highestContentVersion, f.contentVersion);
            }
            sub->setInstalledBytes(bytes);
            sub->setInstalledFileNames(files);
            // Tal packs and the one configured product keep their file names in the torrent. For
            // the rest "Brass.zovolume" becomes "Brass.z".
            const bool plainNames = producttype::isTalPack(d.productType)
                || d.productGuid == catalogue::config().plainFilesProductGuid;
            sub->setTorrentFiles(plainNames ? files
                                            : replacedEach(files, QStringLiteral("zovolume"), QStringLiteral("z")));
            subs.append(sub);
        }
        component->subComponents()->addMany(subs);
        // With files of content versions 3 and 5 the component's version becomes "1.0.5".
        component->setLatestVersion(producttype::isVks(d.productType)
                                        ? d.currentVersion
                                        : QStringLiteral("1.0.") + QString::number(highestContentVersion));
        // The component is added only after its subcomponents and version are set, so whatever
        // reacts to the addition sees it complete.
        product->components()->add(component);
        m_componentsByGuid.insert(d.componentGuid, component);
    } else {
        // A component of kind 0 is not redirected to a package below m_ohdLocation: the product is
        // returned with its sources, versions and flags as they were.
        if (component->kind() == 0 && !m_ohdLocation.isEmpty() && path.startsWith(m_ohdLocation))
            return product;
        if (!torrentFile.isEmpty()) {
            component->setLocalSource(QString());
            component->setPackageFile(torrentFile);
        } else {
            component->setLocalSource(vksZip.isEmpty() ? path : vksZip);
        }
        component->setLicenseStatus(true);

        if (producttype::isVks(d.productType)) {
            component->setLatestVersion(d.currentVersion);
            // The titles already present. Only files with a new title add a subcomponent, and
            // existing ones keep their sizes and file names. Each added title is entered too, so a
            // title that occurs twice in the descriptor is added once.
            QStringList names;
            for (QObject *object : component->subComponents()->objects()) {
                if (auto *sub = qobject_cast<SubComponentObject *>(object))
                    names.append(sub->name());
            }
            for (const PackageDescriptor::File &f : d.files) {
                if (names.contains(f.title))
                    continue;
                SubComponentObject *sub = makeSub(f.title);
                sub->setRequired(nameContainsAny(f.title, m_requiredSubComponentNames));
                sub->setInstalledBytes(f.installedSize);
                sub->setInstalledFileNames({f.file});
                component->subComponents()->add(sub);
                names.append(f.title);
            }
        } else {
            // The first pattern strips the update mark to get the name of the base file, the
            // second reads the number out of it.
            static const QRegularExpression updateSuffix(QStringLiteral("_Update\\d\\d"));
            static const QRegularExpression updateNumber(QStringLiteral("Update(\\d+)"));
            // A run fills only one of these two: updates raise the update number, full packages
            // the content version. The other keeps its starting value, which the version text
            // below relies on.
            int highestContentVersion = 1;
            int highestUpdateNumber = 0;
            for (QObject *object : component->subComponents()->objects()) {
                auto *sub = qobject_cast<SubComponentObject *>(object);
                if (!sub)
                    continue;
                if (d.update) {
                    QStringList updateNames;
                    for (const PackageDescriptor::File &f : d.files) {
                        QString base = f.file;
                        // Leads back from the update file to the file it updates: "Choir
                        // Presets_Update03.zovolume" becomes "Choir Patches.zovolume". Only a
                        // subcomponent that lists that name takes the update.
                        base.remove(updateSuffix).replace(QLatin1String("Presets"), QLatin1String("Patches"));
                        if (!sub->installedFileNames().contains(base))
                            continue;
                        const QRegularExpressionMatch match = updateNumber.match(f.file);
                        if (match.hasMatch()) {
                            const int number = match.captured(1).toInt();
                            // For "_Update03" the number is 3. The subcomponent's number is only
                            // ever raised here, so an older update leaves a higher one standing.
                            sub->setLatestUpdateNumber(std::max(sub->latestUpdateNumber(), number));
                            highestUpdateNumber = std::max(highestUpdateNumber, number);
                        }
                        if (!updateNames.contains(f.file))
                            updateNames.append(f.file);
                    }
                    // The list is replaced, not extended: it holds just the files of this package
                    // that belong to the subcomponent, each once.
                    sub->setInstalledFileNamesUpdate(updateNames);
                } else {
                    for (const PackageDescriptor::File &f : d.files) {
                        if (!sub->installedFileNames().contains(f.file))
                            continue;
                        highestContentVersion = std::max(highestContentVersion, f.contentVersion);
                        // Newer main content supersedes the updates made for the old one: their
                        // names move to the previous list and the current list is emptied. This
                        // has to come before setContentVersion, as the comparison needs the old
                        // version, and the names must be copied before they are cleared.
                        if (sub->contentVersion() < f.contentVersion) {
                            sub->setPreviousUpdateFileNames(sub->installedFileNamesUpdate());
                            sub->setInstalledFileNamesUpdate({});
                        }
                        sub->setContentVersion(f.contentVersion);
                    }
                }
            }
            // Update number 3 gives "1.0.3" and content version 4 gives "1.0.4". With no update
            // number and nothing above content version 1 the result is "1.0.0".
            component->setLatestVersion(highestUpdateNumber != 0 || highestContentVersion != 1
                                            ? QStringLiteral("1.0.")
                                                + QString::number(std::max(highestUpdateNumber, highestContentVersion))
                                            : QStringLiteral("1.0.0"));
        }
    }

    // The product takes the component's version only when it has none yet or the new one is
    // greater, so a package with an older component does not lower it.
    if (product->latestVersion().isEmpty() || isVersionGreater(component->latestVersion(), product->latestVersion()))
        product->setLatestVersion(component->latestVersion());
    if (torrentFile.isEmpty())
        product->setLocalSourceAvailable(true);
    // This flag and the one above are only set here, not cleared. handleDroppedFiles withdraws
    // them when the update turns out not to be applicable.
    if (d.update)
        product->setLocalSourceIsUpdate(true);
    setRequiredGroups(product);
    setProductPicture(product);
    product->setIsLosslessContent(d.isKa2);
    return product;
}

// Takes pairs of a dropped file and the package descriptor belonging to it. All packages are first
// brought into the model and evaluated, then a single popup or page is opened for the whole drop.
// The checks run from the most specific case to the general one, and each that applies ends the
// method, so their order decides what the user sees.
void ProductModel::handleDroppedFiles(const QList<QPair<QString, QString>> &files)
{
    QList<ProductObject *> found;
    for (const auto &[first, second] : files) {
        ProductObject *product = nullptr;
        // The ending of the dropped file decides its role: a torrent file, a zip, or neither, in
        // which case the descriptor's own path becomes the source.
        if (first.endsWith(QLatin1String("xqjdownload")))
            product = createProductFromPackageFile(second, first, QString());
        else if (first.endsWith(QLatin1String("zip")))
            product = createProductFromPackageFile(second, QString(), first);
        else
            product = createProductFromPackageFile(second, QString(), QString());
        if (!product)
            continue;
        // The state has to be evaluated right here, because the choice of page below rests on
        // status() and fullyInstalled().
        refreshContentVersion(product);
        refreshSoftwareStatus(product);
        checkReplacementProductState(product);
        // Several descriptors may belong to one product, for instance its main content and an
        // update. It is kept once, so that the tests for a single product below still hold.
        if (!found.contains(product))
            found.append(product);
    }

    const auto isUpdate = [](const ProductObject *p) { return p->status() == StatusCodes::Update; };
    const bool updatePresent = std::any_of(found.cbegin(), found.cend(), isUpdate);

    if (found.isEmpty()) {
        emit openCustomPopup(QCoreApplication::translate(
            "ProductModel", "The dropped files/folders do not contain any XQJ content to install."));
        return;
    }
    if (found.size() == 1) {
        ProductObject *product = found.first();
        // Must come before the general check for installed products, which would otherwise answer
        // with a plain message instead of offering to reinstall the beta.
        if (product->isBetaProduct() && product->fullyInstalled() && !isUpdate(product)) {
            emit openBetaReinstallPopup(product);
            return;
        }
        // An update package was taken in, yet the product did not reach the Update state. The
        // local source is withdrawn again, the flags on the product and the sources of all its
        // components, so that nothing is left pointing at the dropped files.
        if (product->localSourceIsUpdate() && !isUpdate(product)) {
            product->setLocalSourceAvailable(false);
            product->setLocalSourceIsUpdate(false);
            for (QObject *object : product->components()->objects()) {
                if (auto *component = qobject_cast<ComponentObject *>(object)) {
                    component->setLocalSource(QString());
                    component->setPackageFile(QString());
                }
            }
            emit openCustomPopup(QCoreApplication::translate(
                "ProductModel", "The main content for this library update is not installed."));
            return;
        }
    }
    // Reached with several products, or with one that passed the checks above. Any product in the
    // Update state keeps this message away, even if all of them are fully installed.
    if (!updatePresent
        && std::all_of(found.cbegin(), found.cend(), [](const ProductObject *p) { return p->fullyInstalled(); })) {
        emit openCustomPopup(
            QCoreApplication::translate("ProductModel", "All found products are already fully installed."));
        return;
    }
    // A single product opens its own page. Of several, one with an update is enough to open the
    // update tab.
    if (found.size() == 1)
        emit openDetailViewFromPackageDrop(found.first());
    else if (updatePresent)
        emit openUpdateTab();
    else
        emit openNotInstalledTab();
}

// Brings a beta package back into the model, but only if the product database names a folder that
// holds its content. Descriptors of versions other than 3 and 4 are ignored, and so is everything
// when the database is not valid.
void ProductModel::loadBetaProduct(const QString &filePath)
{
    const std::optional<PackageDescriptor> d = readPackageDescriptor(filePath);
    if (!d || (d->version != 3 && d->version != 4))
        return;
    ProductDatabaseState state = ProductDatabaseState::Missing;
    const QJsonObject database = readProductDatabase(&state);
    if (state != ProductDatabaseState::Valid)
        return;
    // The database is shared by every account: use its location only as an existing folder.
    const QString folder = database.value(d->productGuid).toString();
    // A product without a database entry reads as an empty text and ends here. The volume files
    // must lie directly in the folder, not in a subfolder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !folderHasLibraryContent(folder))
        return;
    // Nothing to do only when both product and component are known. If just the component is
    // missing, the call below adds it to the existing product.
    if (getProductFromGuid(d->productGuid) && getCompFromGuid(d->componentGuid))
        return;
    createProductFromPackageFile(filePath, QString(), QString());
}

// Takes in every package descriptor found at any depth below m_ohdLocation. As the paths begin
// with that location, createProductFromPackageFile skips updates and leaves known components of
// kind 0 alone. The products' state is not evaluated here.
void ProductModel::updateCompLocalSource()
{
    if (m_ohdLocation.isEmpty() || !QFileInfo(m_ohdLocation).isDir())
        return;
    QDirIterator it(m_ohdLocation, {QStringLiteral("package.info"), QStringLiteral("package.xqjinfo")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        createProductFromPackageFile(it.next(), QString(), QString());
}

void ProductModel::openProductsFromLink(const QStringList &productIds)
{
    // The GUID from the link is lower-cased before the lookup, and an unknown one opens nothing.
    // With no id or several, the ids are not looked at: the New tab opens if there are new
    // products, else the tab of those not installed.
    if (productIds.size() == 1) {
        if (ProductObject *product = getProductFromGuid(productIds.first().toLower()))
            emit openDetailViewFromPackageDrop(product);
        return;
    }
    if (newCounter() <= 0)
        emit openNotInstalledTab();
    else
        emit openNewTab();
}
