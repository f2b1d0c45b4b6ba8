// The catalogue actions of ProductModel that the views call: selection for bulk tasks,
// clipboard texts, preference files, the hard-drive product and the software update check.
#include "catalogue/productmodel.h"

#include "account/apixqj.h"
#include "base/enums.h"
#include "base/notificationmanager.h"
#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "platform/volumes.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSettings>
#include <QVersionNumber>

#include <spdlog/spdlog.h>

namespace {

// Base name (up to the first dot) of the marker file of the maker's hard-drive product.
const QString kOhdMarker = QStringLiteral("4f6c2b1e-8d3a-4e5f-9a7b-2c1d0e9f8a6b");

// A product with a pending update counts as installed, so it stays eligible for the bulk tasks
// that work on installed products.
bool isInstalledOrUpdate(StatusCodes::Value s)
{
    return s == StatusCodes::Installed || s == StatusCodes::Update;
}

// New counts as not installed. The two helpers share no status, and a product with any other
// status fails both and so joins no bulk task.
bool isNotInstalledOrNew(StatusCodes::Value s)
{
    return s == StatusCodes::NotInstalled || s == StatusCodes::New;
}

void copyToClipboard(const QString &text)
{
    // The clipboard needs a GUI application. Under a plain QCoreApplication, or with none, the
    // cast gives null and the text is dropped.
    if (QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            ? QGuiApplication::clipboard()
            : nullptr)
        clipboard->setText(text, QClipboard::Clipboard);
}

// Looks only at files directly in the folder, not in subfolders. A folder that cannot be read
// yields an empty list and so false.
bool folderHasMarker(const QString &folder)
{
    // Hidden and system files are listed too, otherwise a marker with those attributes would be
    // missed.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // Everything after the first dot is ignored, as is letter case: a name "abc.x.y" is
        // compared as "abc". The base name must match whole, not just begin with the marker.
        if (file.fileName().section(QLatin1Char('.'), 0, 0).compare(kOhdMarker, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether a product may take part in a bulk task; tasks on installed products (uninstall,
// move, copy) only take those on the chosen drive.
bool selectableForBulkTask(const ProductObject *product, int bulkTask, const QString &driveFilter)
{
    const StatusCodes::Value s = product->status();
    switch (bulkTask) {
    case 0: return isNotInstalledOrNew(s);
    // Task 1 accepts the statuses of both helpers and ignores the drive filter.
    case 1: return isNotInstalledOrNew(s) || isInstalledOrUpdate(s);
    // An empty filter means every drive. Otherwise the drive text must be equal, letter case
    // included.
    default: return isInstalledOrUpdate(s) && (driveFilter.isEmpty() || product->drive() == driveFilter);
    }
}

} // namespace

// Selecting only adds: products that do not fit the task keep the value they had. Clearing skips
// the visibility and task checks, so a product hidden since it was selected is cleared too.
// Products with a download status other than Null are left alone both ways.
void ProductModel::selectAllProducts(bool selected, int bulkTask)
{
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || product->downloadStatus() != StatusCodes::Null)
            continue;
        if (!selected) {
            product->setEnabled(0);
            continue;
        }
        // Only what the user can see: a hidden installed product must never join a bulk removal.
        if (product->hiddenInView() || product->userHiddenInView())
            continue;
        if (selectableForBulkTask(product, bulkTask, m_currentDriveFilter))
            product->setEnabled(2);
    }
    // Sent once after the loop rather than per product, and also when nothing changed.
    emit selectionChanged();
}

// Unlike selectAllProducts, this leaves products hidden by the user untouched even when clearing.
// Those with only hiddenInView set can be cleared but not selected.
void ProductModel::selectProductLine(const QString &series, bool selected, int bulkTask)
{
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || product->productLine() != series || product->downloadStatus() != StatusCodes::Null
            || product->userHiddenInView())
            continue;
        if (!selected)
            product->setEnabled(0);
        else if (!product->hiddenInView() && selectableForBulkTask(product, bulkTask, m_currentDriveFilter))
            product->setEnabled(2);
    }
    emit selectionChanged();
}

// Searches for a counterexample: one visible, eligible product of the line with enabled 0 makes it
// false. A line without eligible products therefore counts as selected.
bool ProductModel::checkProductLineSelected(const QString &series, int bulkTask) const
{
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || product->hiddenInView() || product->userHiddenInView())
            continue;
        bool takesPart = selectableForBulkTask(product, bulkTask, m_currentDriveFilter);
        // From task 3 on only libraries decide the answer, so an unselected software product does
        // not turn it false.
        if (bulkTask >= 3)
            takesPart = takesPart && producttype::isLibrary(product->productType());
        if (takesPart && product->productLine() == series && product->enabled() == 0)
            return false;
    }
    return true;
}

// Selecting sets only the platforms asked for and leaves the other flag as it was. Clearing resets
// both flags whatever win and macOS say.
void ProductModel::selectAllBramwickMode(bool selected, bool win, bool macOS)
{
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || !producttype::isSoftware(product->productType()))
            continue;
        if (selected) {
            if (win)
                product->setWinEnabled(true);
            if (macOS)
                product->setMacEnabled(true);
        } else {
            product->setWinEnabled(false);
            product->setMacEnabled(false);
        }
    }
}

void ProductModel::createProductLink(QObject *productObject)
{
    if (auto *product = qobject_cast<ProductObject *>(productObject))
        copyToClipboard(QStringLiteral("oa-download://download?") + product->productID());
}

void ProductModel::copyProductID(QObject *productObject)
{
    if (auto *product = qobject_cast<ProductObject *>(productObject))
        copyToClipboard(product->productID());
}

// Each ID is followed by a newline, the last one included. A product without components puts an
// empty text on the clipboard.
void ProductModel::copyCompIDs(QObject *productObject)
{
    auto *product = qobject_cast<ProductObject *>(productObject);
    if (!product)
        return;
    QString text;
    for (QObject *object : product->components()->objects()) {
        if (auto *component = qobject_cast<ComponentObject *>(object))
            text += component->compID() + QLatin1Char('\n');
    }
    copyToClipboard(text);
}

void ProductModel::deleteProductPreferences(QObject *productObject)
{
    auto *product = qobject_cast<ProductObject *>(productObject);
    if (!product)
        return;
    // Results are not checked, so a file that is missing or locked does not stop the removal of
    // the rest.
    for (const QString &file : product->preferenceFiles())
        QFile::remove(file);
}

// A stored location that still exists decides alone: without the marker there the answer is false
// and no volume is scanned. The scan runs only when nothing is stored or the stored path is gone.
bool ProductModel::checkOHDAvailable()
{
    const QString stored = QSettings().value(QStringLiteral("Paths/ohdLocation")).toString();
    if (!stored.isEmpty() && QFileInfo::exists(stored)) {
        if (!folderHasMarker(stored))
            return false;
        // The location is set before the popup signal, so whoever handles the signal already finds
        // the new value.
        setOhdLocation(QUrl::fromLocalFile(stored));
        emit openOHDPopup();
        return true;
    }
    for (const platform::Volume &volume : platform::mountedVolumes()) {
        // An empty path must not reach QDir, which would list the working directory instead.
        if (!volume.ready || volume.mountPoint.isEmpty())
            continue;
        if (folderHasMarker(volume.mountPoint)) {
            setOhdLocation(QUrl::fromLocalFile(volume.mountPoint));
            emit openOHDPopup();
            return true;
        }
    }
    return false;
}

// The answer comes later, through the reply. A check ends either in the toast or in
// updateNotificationDismissed, also when the request fails.
void ProductModel::checkSoftwareUpdates(const QString &productGuid)
{
    const QString guid = productGuid.toLower();
    if (!m_api) {
        emit updateNotificationDismissed();
        return;
    }
    QNetworkRequest request{QUrl(m_api->softwareVersionUrl())};
    // A transfer stalled for 15 seconds is aborted. The reply then finishes with an error and the
    // handler takes the dismissed path.
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_api->sendGetRequest(request, false, false);
    connect(reply, &QNetworkReply::finished, this, [this, reply, guid] {
        reply->deleteLater();
        bool update = false;
        if (reply->error() != QNetworkReply::NoError) {
            spdlog::error("Error on getting XQJ software versions: {}", reply->errorString().toStdString());
        } else {
            // A body that is not a JSON array gives an empty array here, so the loop does not run
            // and no update is reported.
            const QJsonArray versions = QJsonDocument::fromJson(reply->readAll()).array();
            for (const QJsonValue &value : versions) {
                const QJsonObject entry = value.toObject();
                if (entry.value(QLatin1String("Id")).toString() != guid)
                    continue;
                const QString newest = entry.value(QLatin1String("VersionReadable")).toString();
                QString minimum = entry.value(QLatin1String("MinOSWin")).toString();
                if (minimum.isEmpty())
                    minimum = setMinOSVersionOnComp(guid, newest);
                const QString installed = uninstallKeyDisplayVersion(guid);
                // fromString stores in suffix where the number ends. "1.2.3" has three segments
                // and suffix 5, equal to its length, and passes; "1.2.3b" stops at 5 of 6
                // characters and fails, as do "1.2" and an empty text.
                qsizetype suffix = 0;
                const QVersionNumber installedNumber = QVersionNumber::fromString(installed, &suffix);
                const bool threeParts = installedNumber.segmentCount() == 3 && suffix == installed.size();
                update = isOsVersionSufficient(minimum) && threeParts && isVersionGreater(newest, installed);
                break;
            }
        }
        // The flag lets the toast appear once. A later check that finds an update again takes the
        // dismissed path.
        if (update && !m_updateToastShown) {
            m_updateToastShown = true;
            m_notificationManager->showNotification(tr("Updates available"), tr("Click here to open Orvane Raduziver"));
        } else {
            emit updateNotificationDismissed();
        }
    });
}
