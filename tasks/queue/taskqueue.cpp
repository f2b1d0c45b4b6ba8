/*
 * Starts the listed tasks in list order, one at a time per lane, and ends them singly or all
 * together. A lane moves on only when its holder has been cleared and startNext is called after
 * that; a task leaving the list goes through retire, which does both. The holders are guarded
 * pointers, so a destroyed task leaves its lane empty rather than blocked. A one-second timer
 * emits figuresDue while tasks are active, and m_cancelling keeps both lanes still while endAll
 * walks the list.
 */
#include "tasks/queue/taskqueue.h"

#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storagemanagement.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString claimPrefix(TaskQueue::Claim kind)
{
    switch (kind) {
    case TaskQueue::Claim::Download: return QStringLiteral("download_");
    case TaskQueue::Claim::Install: return QStringLiteral("install_");
    case TaskQueue::Claim::Move: return QStringLiteral("move_");
    case TaskQueue::Claim::Copy: return QStringLiteral("copy_");
    }
    // Reached only with a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind of claim lacks its prefix.
    return {};
}

} // namespace

TaskQueue::TaskQueue(ObjectModel *downloads, StorageManagement *storage, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_storage(storage)
{
    m_tickTimer.setInterval(1000);
    connect(&m_tickTimer, &QTimer::timeout, this, &TaskQueue::figuresDue);
}

// ---------------------------------------------------------------------------------------------
// The list

DownloadWrapper *TaskQueue::taskAt(int row) const
{
    // The cast gives null for a row that holds another type of object, so callers must check the
    // result.
    return qobject_cast<DownloadWrapper *>(m_downloads->get(row));
}

// Returns a separate list of pointers, so a loop over it does not skip or repeat entries when
// starting or ending a task changes the rows of the model.
QList<DownloadWrapper *> TaskQueue::tasks() const
{
    QList<DownloadWrapper *> list;
    const int count = m_downloads->size();
    list.reserve(count);
    for (int row = 0; row < count; ++row) {
        if (DownloadWrapper *task = taskAt(row))
            list.append(task);
    }
    return list;
}

// Only addresses are compared; nothing is read from the task itself.
bool TaskQueue::isListed(const DownloadWrapper *task) const
{
    if (!task)
        return false;
    const int count = m_downloads->size();
    for (int row = 0; row < count; ++row) {
        if (m_downloads->get(row) == task)
            return true;
    }
    return false;
}

int TaskQueue::rowOf(const QString &objectID) const
{
    const int count = m_downloads->size();
    for (int row = 0; row < count; ++row) {
        const DownloadWrapper *task = taskAt(row);
        if (task && task->objectID() == objectID)
            return row;
    }
    return -1;
}

// Queued tasks count as well, so the lane still reads as active in the gap between the end of one
// download and the start of the next.
bool TaskQueue::downloadsActive() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(), [](const DownloadWrapper *task) {
        return DownloadType::isDownloadLane(task->downloadType()) && (task->running() || task->queued());
    });
}

bool TaskQueue::anyActive() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(),
                       [](const DownloadWrapper *task) { return task->running() || task->queued(); });
}

bool TaskQueue::moveOrRemovalRunning() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(), [](const DownloadWrapper *task) {
        return task->running()
            && (task->downloadType() == DownloadType::CopyMoveProduct
                || task->downloadType() == DownloadType::RemoveProduct);
    });
}

// ---------------------------------------------------------------------------------------------
// Claims

void TaskQueue::claim(Claim kind, const QString &id, const DownloadWrapper *task, const QString &path, qint64 bytes)
{
    // The key joins kind, id and task: an install claim for component "A" by the task with object
    // id "7" is "install_A#7". releaseClaims builds the same text again, so both must change
    // together, and the ids must stay the same in between.
    m_storage->reserve(claimPrefix(kind) + id + QLatin1Char('#') + task->objectID(), path, bytes);
}

// Which claims the task made is not recorded, so all the keys it could have used are released,
// including ones never reserved.
void TaskQueue::releaseClaims(const DownloadWrapper *task)
{
    const QString suffix = QLatin1Char('#') + task->objectID();
    if (const ComponentObject *comp = task->component()) {
        m_storage->release(claimPrefix(Claim::Download) + comp->compID() + suffix);
        m_storage->release(claimPrefix(Claim::Install) + comp->compID() + suffix);
    }
    if (const ProductObject *product = task->product()) {
        m_storage->release(claimPrefix(Claim::Move) + product->productID() + suffix);
        m_storage->release(claimPrefix(Claim::Copy) + product->productID() + suffix);
    }
}

// ---------------------------------------------------------------------------------------------
// Lanes

TaskQueue::Lane TaskQueue::laneOf(const DownloadWrapper *task)
{
    return DownloadType::isDownloadLane(task->downloadType()) ? Lane::Download : Lane::Install;
}

QPointer<DownloadWrapper> &TaskQueue::laneHolder(Lane lane)
{
    return lane == Lane::Download ? m_downloadLaneTask : m_installLaneTask;
}

// An old task that ends late cannot free the lane of the task that started after it.
void TaskQueue::freeLane(Lane lane, DownloadWrapper *task)
{
    QPointer<DownloadWrapper> &holder = laneHolder(lane);
    if (holder == task)
        holder.clear();
}

void TaskQueue::startNext(Lane lane)
{
    if (lane == Lane::Download)
        startNextDownload();
    else
        startNextInstall();
}

void TaskQueue::setSpeedDisplayRunning(bool running)
{
    m_speedDisplayRunning = running;
    emit speedDisplayRunningChanged(running);
}

void TaskQueue::startNextDownload()
{
    // Stopping a task in endAll may lead back here through its end handlers; without this check
    // the next queued task would start while the list is being cancelled.
    if (m_cancelling)
        return;
    if (!downloadsActive()) {
        setSpeedDisplayRunning(false);
        emit figuresDue();
        // Installs still running keep the figures ticking.
        if (!anyActive())
            m_tickTimer.stop();
        return;
    }
    // The timer may already run for the install lane; the speed graph goes live either way.
    if (!m_tickTimer.isActive())
        m_tickTimer.start();
    if (!m_speedDisplayRunning)
        setSpeedDisplayRunning(true);
    if (m_downloadLaneTask)
        return;

    // The first queued download in list order wins, so a task's row decides when it starts.
    for (DownloadWrapper *task : tasks()) {
        if (!DownloadType::isDownloadLane(task->downloadType()) || !task->queued())
            continue;
        // start() can run handlers that destroy the task before it returns. The guard then reads
        // null, and the task is not touched again.
        const QPointer<DownloadWrapper> guard(task);
        // The lane is taken before start(), so a task that ends inside that call finds itself as
        // holder and freeLane can release it.
        m_downloadLaneTask = task;
        task->setQueued(false);
        task->start();
        if (!guard)
            return;
        if (ComponentObject *comp = task->component())
            claim(Claim::Download, comp->compID(), task, task->destination(), comp->selectedDownloadBytes());
        return;
    }
}

void TaskQueue::startNextInstall()
{
    if (m_cancelling)
        return;
    // Looks at both lanes, unlike the download side: a download that is running or queued keeps
    // the timer and the speed display on when no install is left.
    if (!anyActive()) {
        setSpeedDisplayRunning(false);
        emit figuresDue();
        m_tickTimer.stop();
        return;
    }
    if (!m_tickTimer.isActive())
        m_tickTimer.start();
    if (m_installLaneTask)
        return;

    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()) || !task->queued())
            continue;
        // Unlike in the download lane, nothing reads the task after start() returns, so no guard
        // is needed, and no claim is made here.
        m_installLaneTask = task;
        task->setQueued(false);
        task->start();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Operations on the whole list

void TaskQueue::pauseDownloads()
{
    // Reaches queued downloads as well as the running one; tasks of the install lane carry on.
    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()))
            task->pause();
    }
}

void TaskQueue::resumeDownloads()
{
    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()))
            task->resume();
    }
}

void TaskQueue::setMaxSpeed(int bytesPerSecond)
{
    for (DownloadWrapper *task : tasks())
        task->setMaxSpeed(bytesPerSecond);
}

int TaskQueue::endAll(bool keepDownloadedData)
{
    emit endingAll();
    m_cancelling = true;
    for (DownloadWrapper *task : tasks()) {
        const QPointer<DownloadWrapper> guard(task);
        switch (task->downloadStatus()) {
        // Moves, copies and removals are passed over along with ended tasks, so they carry on with
        // their work.
        case StatusCodes::Finished:
        case StatusCodes::Cancelled:
        case StatusCodes::Moving:
        case StatusCodes::Copying:
        case StatusCodes::Uninstalling: continue;
        default: break;
        }
        // Cleared first, so that the task no longer counts as waiting when its end handlers run.
        task->setQueued(false);
        if (task->running()) {
            if (keepDownloadedData)
                task->interrupt();
            else
                task->stop();
            continue;
        }
        // A task that is not running has no work of its own that would report the end, so its
        // final state is set here and its signals are emitted for it. The state comes first, so
        // handlers already see it as cancelled.
        task->setStatusText(
            QCoreApplication::translate("DownloadModel", "Cancelled!", "Download/Installation cancelled"));
        task->setDownloadStatus(StatusCodes::Cancelled);
        task->setProgress(0.1);
        emit task->cancelled();
        // A handler of cancelled() may have destroyed the task, so the second signal is sent only
        // if it still exists.
        if (guard)
            emit task->runningChanged();
    }
    m_downloadLaneTask.clear();
    m_installLaneTask.clear();
    m_cancelling = false;
    return m_downloads->size();
}

// A task is destroyed once it no longer runs, never while its own work may still touch it. A
// task that held a lane hands the lane on.
void TaskQueue::retire(DownloadWrapper *task)
{
    // From here on the task's signals no longer reach handlers that use the queue as context, so
    // its claims and its lane must be given up right here.
    task->disconnect(this);
    releaseClaims(task);
    for (const Lane lane : {Lane::Download, Lane::Install}) {
        if (laneHolder(lane) == task) {
            laneHolder(lane).clear();
            // Queued, so the next task starts only after the caller has finished changing the
            // list, for instance when removeEnded takes out several rows.
            QMetaObject::invokeMethod(
                this, [this, lane] { startNext(lane); }, Qt::QueuedConnection);
        }
    }
    if (!task->running()) {
        task->deleteLater();
        return;
    }
    // The task itself is the context, so this connection survives a disconnect from the queue and
    // ends with the task. It is made before stop(), which may end the task at once and emit the
    // signal during the call.
    connect(task, &DownloadWrapper::runningChanged, task, [task] {
        if (!task->running())
            task->deleteLater();
    });
    task->stop();
}

void TaskQueue::remove(int row)
{
    DownloadWrapper *task = taskAt(row);
    if (!task)
        return;
    task->disconnect(this);
    m_downloads->take(row);
    // A task that is still stopping no longer belongs to a row; with the queue as parent it is
    // destroyed with the queue at the latest.
    task->setParent(this);
    retire(task);
}

void TaskQueue::removeEnded()
{
    int row = 0;
    while (row < m_downloads->size()) {
        const DownloadWrapper *task = taskAt(row);
        if (task
            && (task->downloadStatus() == StatusCodes::Finished || task->downloadStatus() == StatusCodes::Cancelled)) {
            // The following row moves up into this one, so the index stays. With rows finished,
            // running, cancelled, row 0 is removed, the running task becomes row 0 and is passed,
            // and the cancelled one is removed at row 1.
            remove(row);
            continue;
        }
        ++row;
    }
}

void TaskQueue::clear()
{
    // Collected before the model is emptied, since the rows can no longer be read afterwards.
    const QList<DownloadWrapper *> list = tasks();
    m_downloads->clearModel();
    // With the holders cleared beforehand, retire finds no lane to hand on and schedules no
    // further start.
    m_downloadLaneTask.clear();
    m_installLaneTask.clear();
    for (DownloadWrapper *task : list) {
        task->disconnect(this);
        task->setParent(this);
    }
    // A second loop, so that every task is already disconnected when the first one is stopped.
    for (DownloadWrapper *task : list)
        retire(task);
    m_tickTimer.stop();
    emit figuresDue();
}
