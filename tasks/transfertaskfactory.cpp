/*
 * Builds file and torrent downloads straight from catalogue objects and hands requests of other
 * origins to the next factory. The component supplies the address and the names; the product,
 * which may be null, only refines the file name, the update choice and the destination. A transfer
 * request without a component yields no task, so callers must expect null.
 */
#include "tasks/transfertaskfactory.h"

#include "account/apixqj.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/filedownload.h"
#include "tasks/torrentdownload.h"

TransferTaskFactory::TransferTaskFactory(APIXQJ *api, std::unique_ptr<TaskFactory> next)
    : m_api(api), m_next(std::move(next))
{
}

DownloadWrapper *TransferTaskFactory::createTask(const TaskRequest &request)
{
    switch (request.origin) {
    case TaskOrigin::FileDownload:
        return createFileDownload(request);
    case TaskOrigin::TorrentDownload:
        return createTorrentDownload(request);
    default:
        return m_next ? m_next->createTask(request) : nullptr;
    }
}

DownloadWrapper *TransferTaskFactory::createFileDownload(const TaskRequest &request)
{
    const ComponentObject *comp = request.component;
    if (!comp)
        return nullptr;
    auto *task = new FileDownload(m_api);
    task->setSource(m_api->fileDownloadUrl(request.otherOS ? comp->downloadIDOtherOS() : comp->downloadID()));
    task->setDestination(request.downloadPath);
    task->setUseToken(true);
    if (request.product && request.product->productType() == ProductType::XQJNKS)
        task->setFileName(comp->downloadFileName());
    else
        task->setFileName(comp->name() + (request.otherOS ? QStringLiteral(".zip") : QStringLiteral(".exe")));
    return task;
}

DownloadWrapper *TransferTaskFactory::createTorrentDownload(const TaskRequest &request)
{
    const ComponentObject *comp = request.component;
    const ProductObject *product = request.product;
    if (!comp)
        return nullptr;
    auto *task = new TorrentDownload(m_api);

    // The order matters: a package file set on the component wins over both service addresses, and
    // the update id is used only when the product awaits an update and the component is of kind 2.
    if (!comp->packageFile().isEmpty())
        task->setSource(comp->packageFile());
    else if (product && product->status() == StatusCodes::Update && comp->kind() == 2)
        task->setSource(m_api->fileDownloadUrl(comp->updateID()));
    else
        task->setSource(m_api->fileDownloadUrl(comp->downloadID()));

    QString destination = request.downloadPath;
    if (product && product->isLosslessContent()) {
        // Lossless content goes straight to its final place.
        if (!product->location().isEmpty()) {
            destination = parentPath(product->location());
            // A product at the top of a drive can leave just "D:", which Windows reads as the
            // current directory of that drive; the added slash makes it "D:/".
            if (destination.endsWith(QLatin1Char(':')))
                destination += QLatin1Char('/');
        } else {
            destination = request.installPath;
        }
    }
    task->setDestination(destination);

    QStringList skipped;
    // A reinstall leaves out the files of subcomponents that are not installed. Otherwise the
    // component's update files are left out, unless the request only downloads, which skips
    // nothing.
    if (request.reInstall) {
        if (ObjectModel *subs = comp->subComponents()) {
            for (int i = 0; i < subs->size(); ++i) {
                const auto *sub = qobject_cast<SubComponentObject *>(subs->get(i));
                if (sub && !sub->installed())
                    skipped += sub->torrentFiles();
            }
        }
    } else if (!request.downloadOnly) {
        skipped = comp->updateFiles();
    }
    task->setFileList(skipped);
    return task;
}
