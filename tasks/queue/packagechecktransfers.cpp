/*
 * Fetches the package descriptors of a library's components beside the task list and has them
 * summarised as the transfers end. start() works out one check folder for the product and launches
 * a full-package transfer for each component without waiting for the others. When a transfer
 * finishes, its handler writes the summary, deletes the task, removes the cached metainfo and then
 * launches the component's update transfer, so the two transfers of one component never overlap.
 */
#include "tasks/queue/packagechecktransfers.h"

#include "account/apixqj.h"
#include "base/constants.h"
#include "base/producttyperules.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "platform/systemfolders.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/packageinfocheck.h"
#include "tasks/transfers/torrentdownload.h"

#include <QDir>
#include <QFile>

namespace {

// The metainfo file a transfer fetched into the download cache.
void removeFetchedMetainfo(const QString &componentId)
{
    // The id becomes part of a path that is deleted, so an id such as "a/b", which would point
    // into a subfolder of the cache, is refused.
    if (componentId.isEmpty() || componentId.contains(QLatin1Char('/')) || componentId == QLatin1String(".."))
        return;
    const QString path = downloadCachePath() + QLatin1Char('/') + componentId + QStringLiteral(".xqjdownload");
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

PackageCheckTransfers::PackageCheckTransfers(APIXQJ *api, const DownloadSettings *locations, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_locations(locations)
{}

void PackageCheckTransfers::start(ProductObject *product)
{
    if (!product || !producttype::isLibrary(product->productType()) || !product->components())
        return;
    const QString name = packagecheck::productFileName(product->name());
    const QString folder = packagecheck::checkFolder(platform::specialFolder(platform::SpecialFolder::Downloads), name);
    // mkpath also succeeds when the folder exists, so a repeated check works in the same folder.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;

    for (QObject *object : product->components()->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        startTransfer(product, component, {folder, name, component->compID(), component->updateID()}, false);
    }
}

void PackageCheckTransfers::startTransfer(ProductObject *product, ComponentObject *component, const Target &target,
                                          bool update)
{
    auto *task = new TorrentDownload(m_api, this);
    task->setSource(m_api->fileDownloadUrl(update ? target.updateId : component->downloadID()));
    task->setDestination(target.folder);
    task->setMaxSpeed(m_locations->transferSpeedLimit());
    task->setPackageInfoOnly(true);
    task->setProduct(product);
    task->setComponent(component);
    // Queued, so that the task is not destroyed while it is still emitting the signal; the
    // finished handler below deletes its task and is queued for the same reason.
    connect(task, &DownloadWrapper::cancelled, task, &QObject::deleteLater, Qt::QueuedConnection);
    connect(
        task, &DownloadWrapper::finished, this,
        [this, task, target, update] {
            const QString file = target.folder + target.name
                + (update ? QStringLiteral("_update.json") : QStringLiteral(".json"));
            // The summary is rebuilt from the whole folder, so each transfer that ends adds its
            // descriptors to those already there.
            packagecheck::writeSummary(target.folder, file, update);
            // Both are read before the task is deleted; a QPointer turns null if its object goes
            // away.
            const QPointer<ProductObject> product = task->product();
            const QPointer<ComponentObject> component = task->component();
            // Gone before the update transfer fetches its metainfo under the same name.
            delete task;
            removeFetchedMetainfo(target.componentId);
            // The second round runs with update set to true and so ends here.
            if (!update && !target.updateId.isEmpty() && component)
                startTransfer(product, component, target, true);
        },
        Qt::QueuedConnection);
    task->start();
}
