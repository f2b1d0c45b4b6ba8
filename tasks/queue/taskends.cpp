/*
 * Reacts to the signals of listed tasks and moves their lanes on. connectHandlers ties a task to
 * its handlers together with a copy of its request, whose origin picks the branch. The end
 * handlers free the lane, start the next task in it and deal with what follows, such as an install
 * in place of a finished download or an update after a library install. resetProductDownloadStatus
 * undoes what TaskFactories::addTask set on product, component, markers and claims. After another
 * task was started, the handlers test that their own is still listed before they use it.
 */
#include "tasks/queue/taskends.h"

#include "base/constants.h"
#include "base/producttyperules.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/productactions.h"
#include "tasks/queue/taskfactories.h"
#include "tasks/queue/taskmarkers.h"
#include "tasks/tasktexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>

TaskEnds::TaskEnds(TaskQueue *queue, TaskFactories *factories, ProductActions *actions)
    : m_queue(queue)
    , m_factories(factories)
    , m_actions(actions)
{}

// Every handler is queued: it runs from the event loop after the task's own code returned. A
// handler whose task has left the list since (removed, replaced, cleared) does nothing.
void TaskEnds::connectHandlers(DownloadWrapper *task, const TaskRequest &request)
{
    const QPointer<DownloadWrapper> guard(task);
    const TaskOrigin origin = request.origin;
    QObject *context = m_queue;
    // The QPointer turns null when the task is deleted, and isListed covers a task that still
    // exists but has left the list; both are tested when the queued call runs, not when the signal
    // is sent.
    auto whenListed = [this, guard](auto &&handler) {
        return [this, guard, handler] {
            if (guard && m_queue->isListed(guard))
                handler(guard.data());
        };
    };

    if (origin != TaskOrigin::QTNTrumpetsUninstall) {
        connect(task, &DownloadWrapper::started, context,
                whenListed([this, request](DownloadWrapper *t) { onStarted(t, request); }), Qt::QueuedConnection);
    }
    connect(task, &DownloadWrapper::finished, context,
            whenListed([this, request](DownloadWrapper *t) { onFinished(t, request); }), Qt::QueuedConnection);
    // Every kind's cancellation ends its lane's turn; a lane never waits for a task that has ended.
    connect(task, &DownloadWrapper::cancelled, context,
            whenListed([this, request](DownloadWrapper *t) { onCancelled(t, request); }), Qt::QueuedConnection);
    // Removals, moves and copies get no retry handler; a retried transfer returns to the download
    // lane and an install to the install lane.
    if (isTransfer(origin) || isInstall(origin)) {
        const TaskQueue::Lane lane = isTransfer(origin) ? TaskQueue::Lane::Download : TaskQueue::Lane::Install;
        connect(task, &DownloadWrapper::retryClicked, context,
                whenListed([this, lane](DownloadWrapper *t) { onRetry(t, lane); }), Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// Lanes

void TaskEnds::endOfLane(TaskQueue::Lane lane, DownloadWrapper *task, bool reset)
{
    // The lane is freed before startNext, so that this ended task no longer holds it when the next
    // one is looked for.
    m_queue->freeLane(lane, task);
    m_queue->startNext(lane);
    if (reset && m_queue->isListed(task))
        resetProductDownloadStatus(task);
}

// ---------------------------------------------------------------------------------------------
// End handlers

void TaskEnds::onStarted(DownloadWrapper *task, const TaskRequest &request)
{
    const QString message = tasktexts::startMessage(request.origin, task->product(), task->component());
    if (!message.isEmpty())
        emit statusMessage(message);
}

void TaskEnds::onFinished(DownloadWrapper *task, const TaskRequest &request)
{
    // The task could be deleted while the next one is started, so the guard is checked before the
    // raw pointer is used again.
    const QPointer<DownloadWrapper> guard(task);
    switch (request.origin) {
    case TaskOrigin::FileDownload:
    case TaskOrigin::TorrentDownload:
        m_queue->freeLane(TaskQueue::Lane::Download, task);
        m_queue->startNextDownload();
        if (guard && m_queue->isListed(task))
            followUpDownload(task, request);
        return;
    case TaskOrigin::SoftUninstall:
        m_queue->freeLane(TaskQueue::Lane::Install, task);
        // The files go back before the next install starts, so that it finds the user's settings
        // in place.
        restorePreferenceFiles(task, request);
        m_queue->startNextInstall();
        if (guard && m_queue->isListed(task))
            resetProductDownloadStatus(task);
        return;
    case TaskOrigin::LibInstall:
        // The reset inside endOfLane comes first because libraryFollowUp asks for a download
        // status of Null.
        endOfLane(TaskQueue::Lane::Install, task, true);
        if (guard && m_queue->isListed(task))
            libraryFollowUp(task);
        return;
    case TaskOrigin::SoftInstall:
        endOfLane(TaskQueue::Lane::Install, task, true);
        if (guard && m_queue->isListed(task))
            partnerRefresh(task);
        return;
    case TaskOrigin::LibUninstall: {
        // The product is read now because the task may be gone after endOfLane; the signal is sent
        // in either case.
        ProductObject *product = task->product();
        endOfLane(TaskQueue::Lane::Install, task, true);
        emit libInstalledUninstalled(product);
        return;
    }
    case TaskOrigin::VKSInstall:
    case TaskOrigin::VKSUninstall:
    case TaskOrigin::LibMove:
    case TaskOrigin::LibCopy:
    case TaskOrigin::QTNTrumpetsUninstall: endOfLane(TaskQueue::Lane::Install, task, true); return;
    }
}

void TaskEnds::onCancelled(DownloadWrapper *task, const TaskRequest &request)
{
    switch (request.origin) {
    case TaskOrigin::FileDownload:
    case TaskOrigin::TorrentDownload: endOfLane(TaskQueue::Lane::Download, task, true); return;
    case TaskOrigin::SoftUninstall:
    case TaskOrigin::VKSUninstall:
        // A cancelled removal sets the product's status directly, without the endOfLane reset, and
        // puts kept files back before the next install starts.
        if (ProductObject *product = task->product())
            product->setDownloadStatus(StatusCodes::Null);
        m_queue->freeLane(TaskQueue::Lane::Install, task);
        if (request.origin == TaskOrigin::SoftUninstall)
            restorePreferenceFiles(task, request);
        m_queue->startNextInstall();
        return;
    default: endOfLane(TaskQueue::Lane::Install, task, true); return;
    }
}

void TaskEnds::onRetry(DownloadWrapper *task, TaskQueue::Lane lane)
{
    // A task that runs again is not queued a second time.
    if (task->running())
        return;
    task->setStatusText(lane == TaskQueue::Lane::Download
                            ? QCoreApplication::translate("DownloadModel", "Download pending...")
                            : QCoreApplication::translate("DownloadModel", "Install pending..."));
    // Status and queued flag are set before startNext so that the task is already waiting when the
    // lane looks for work.
    task->setDownloadStatus(StatusCodes::Null);
    task->setQueued(true);
    m_queue->startNext(lane);
}

void TaskEnds::followUpDownload(DownloadWrapper *task, const TaskRequest &request)
{
    // The install factories put their task into this row; should the row fall outside the list,
    // addTask appends the install instead.
    const int row = m_queue->rowOf(task->objectID());
    ProductObject *product = task->product();
    ComponentObject *comp = task->component();
    // Nothing follows here, so the state is reset at once. The paths that queue an install leave
    // it to that task, which addTask registers for the same product and component.
    if (request.downloadOnly || !product || !comp) {
        resetProductDownloadStatus(task);
        return;
    }
    if (request.origin == TaskOrigin::TorrentDownload) {
        m_factories->addLibInstall(row, product, comp, task->filePath(), request.installPath, request.reInstall);
        return;
    }
    if (!producttype::isVks(product->productType())) {
        m_factories->addSoftInstall(row, product, comp, task->filePath(), request.installPath);
        return;
    }

    // An VKS archive is installed from its ".zip" name.
    const QString downloaded = task->filePath();
    // "/dl/pack.xqjvks" becomes "/dl/pack.zip"; a name without that suffix stays equal and needs
    // no rename.
    QString archive = downloaded;
    archive.replace(QStringLiteral(".xqjvks"), QStringLiteral(".zip"));
    if (archive != downloaded) {
        QString error;
        // QFile::rename does not overwrite, so an older archive of that name is removed first; if
        // that fails, the rename is not tried.
        if (QFile::exists(archive) && !QFile::remove(archive))
            error = QCoreApplication::translate("DownloadModel", "Could not replace %1").arg(archive);
        else if (!QFile::rename(downloaded, archive))
            error = QCoreApplication::translate("DownloadModel", "Could not rename %1").arg(downloaded);
        if (!error.isEmpty()) {
            spdlog::error("Download error: {}", error.toStdString());
            task->setStatusText(QCoreApplication::translate("DownloadModel", "Error: ") + error);
            // No install will take over this row, so it shows the error as cancelled and the
            // download state is reset here.
            task->setDownloadStatus(StatusCodes::Cancelled);
            resetProductDownloadStatus(task);
            return;
        }
    }
    m_factories->addVKSInstall(row, product, comp, archive, request.installPath, request.reInstall);
}

void TaskEnds::libraryFollowUp(DownloadWrapper *task)
{
    // A component whose updates come as a separate download: its update follows the install.
    ProductObject *product = task->product();
    if (product) {
        ObjectModel *components = product->components();
        for (int i = 0; components && i < components->size(); ++i) {
            const auto *comp = qobject_cast<ComponentObject *>(components->get(i));
            if (!comp || comp->kind() != 2)
                continue;
            const ProductType::Value type = product->productType();
            // An install that leaves the product at Update status gets installLibrary for its
            // update. While other tasks of the product run or wait, the reset does not set the
            // download status to Null, which holds this back.
            if (product->downloadStatus() == StatusCodes::Null && product->status() == StatusCodes::Update
                && producttype::isLibrary(type))
                m_actions->installLibrary(product, false);
            break;
        }
    }
    // Sent whether or not an update was queued, and the product may be null here.
    emit libInstalledUninstalled(product);
}

void TaskEnds::partnerRefresh(DownloadWrapper *task)
{
    ProductObject *product = task->product();
    if (!product)
        return;
    const QString id = product->productID();
    QString other;
    const catalogue::CatalogueConfig &config = catalogue::config();
    if (id == config.companionSoftwareA)
        other = config.companionSoftwareB;
    else if (id == config.companionSoftwareB)
        other = config.companionSoftwareA;
    else
        return;
    if (ProductObject *partner = m_actions->catalogueProduct(other))
        refreshSoftwareStatus(partner);
}

void TaskEnds::restorePreferenceFiles(DownloadWrapper *task, const TaskRequest &request)
{
    ProductObject *product = task->product();
    if (!request.saveSettings || !product)
        return;
    for (const QString &file : product->preferenceFiles()) {
        // The suffix must match the one addTask appends when it puts the files aside; without such
        // a file there is nothing to restore.
        const QString kept = file + QStringLiteral("_temp");
        if (!QFile::exists(kept))
            continue;
        // A file written meanwhile gives way to the kept one, as QFile::rename does not overwrite;
        // if it cannot be removed, the kept copy stays on disk.
        if (QFile::exists(file) && !QFile::remove(file)) {
            spdlog::error("Could not restore preference file {}", file.toStdString());
            continue;
        }
        if (!QFile::rename(kept, file))
            spdlog::error("Could not restore preference file {}", file.toStdString());
    }
}

void TaskEnds::resetProductDownloadStatus(DownloadWrapper *task)
{
    if (!task)
        return;
    if (ProductObject *product = task->product()) {
        const QString id = product->productID();
        const QList<DownloadWrapper *> list = m_queue->tasks();
        // Tasks are compared by product id, not by object. With two components queued, the end of
        // the first leaves the product busy and the end of the second clears it.
        const bool busy = std::any_of(list.cbegin(), list.cend(), [&id](const DownloadWrapper *t) {
            return t->product() && t->product()->productID() == id && (t->running() || t->queued());
        });
        if (!busy) {
            product->setDownloadStatus(StatusCodes::Null);
            product->setDownloadInfo(nullptr);
        }
    }
    if (ComponentObject *comp = task->component()) {
        // Without its marker the component is no longer reported as unfinished by
        // reportInterruptedTasks.
        TaskMarkers::remove(comp->compID());
        // A later task of the component keeps it shown as active.
        if (comp->downloadInfo() == task || !comp->downloadInfo()) {
            comp->setDownloadInfo(nullptr);
            comp->setDownloadActive(false);
        }
    }
    m_queue->releaseClaims(task);
    emit figuresDue();
}

QStringList TaskEnds::reportInterruptedTasks()
{
    // Components with a task in the list are still being worked on, so their markers do not count
    // as interrupted.
    QSet<QString> listed;
    for (const DownloadWrapper *task : m_queue->tasks()) {
        if (const ComponentObject *comp = task->component())
            listed.insert(comp->compID());
    }
    const QStringList names = TaskMarkers::takeUnfinished(listed);
    if (names.isEmpty())
        return names;
    spdlog::warn("Tasks that did not finish: {}", names.join(QStringLiteral("; ")).toStdString());
    emit popupWanted(QCoreApplication::translate("DownloadModel", "These downloads and installations did not finish:")
                     + QLatin1Char('\n') + names.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                     + QCoreApplication::translate(
                         "DownloadModel",
                         "Install the products again to finish them: downloads go on from what is already on disk."));
    return names;
}
