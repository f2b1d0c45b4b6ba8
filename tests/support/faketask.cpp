/*
 * Plays download and install tasks without doing their work: state, counters and signals change
 * only through the calls a test makes, such as finish() or fail(). With a job, start() also runs a
 * loop on a pool thread that posts ticks to the task; stop() then only asks it to end, and
 * endJob() reports the cancellation. Without a job, stop() reports at once. The factory records
 * each request and builds a matching task.
 */
#include "tests/support/faketask.h"

#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

namespace {
std::atomic_int liveTasks{0};
}

FakeTask::FakeTask(DownloadType::Value type, bool withJob, QObject *parent)
    : DownloadWrapper(parent)
    , m_withJob(withJob)
{
    ++liveTasks;
    setDownloadType(type);
    setStatusText(DownloadType::isDownloadLane(type) ? QStringLiteral("Download pending...")
                                                     : QStringLiteral("Install pending..."));
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &FakeTask::endJob);
}

FakeTask::~FakeTask()
{
    m_stopRequested = true;
    {
        QMutexLocker lock(&m_mutex);
        m_wake.wakeAll();
    }
    // The job uses this task's members, so they must not be destroyed before it has ended.
    m_watcher.waitForFinished();
    --liveTasks;
}

int FakeTask::liveCount()
{
    return liveTasks;
}

void FakeTask::start()
{
    ++startCount;
    setDownloadStatus(StatusCodes::Null);
    setProgress(0.0);
    setStatusText(QStringLiteral("Working..."));
    setRunning(true);
    emit started();
    if (!m_withJob)
        return;
    // Cleared before the job launches; a flag left from an earlier stop() would end the new loop
    // at once.
    m_stopRequested = false;
    m_watcher.setFuture(QtConcurrent::run([this] {
        // Reports until told to stop; every report reaches the task through its event queue.
        QMutexLocker lock(&m_mutex);
        while (!m_stopRequested) {
            const int tick = ++m_ticks;
            QMetaObject::invokeMethod(
                this, [this, tick] { setBytesFrom(tick); }, Qt::QueuedConnection);
            // Releases the mutex while waiting, which lets stop() take it; wakes after 2 ms or
            // earlier on wakeAll().
            m_wake.wait(&m_mutex, 2);
        }
    }));
}

void FakeTask::stop()
{
    ++stopCount;
    if (ignoreStop || !running())
        return;
    if (m_withJob && m_watcher.isRunning()) {
        m_stopRequested = true;
        QMutexLocker lock(&m_mutex);
        m_wake.wakeAll();
        return; // endJob reports once the job has ended
    }
    setRunning(false);
    setStatusText(QStringLiteral("Cancelled!"));
    setDownloadStatus(StatusCodes::Cancelled);
    emit cancelled();
}

void FakeTask::interrupt()
{
    ++interruptCount;
    // Offsets the increment in stop(): a stopCount of 2 goes to 1 and back to 2.
    --stopCount; // counted as an interrupt only
    stop();
}

void FakeTask::endJob()
{
    // finish() or fail() may come between stop() and the job's end; the task has then reported
    // already and must not emit cancelled() too.
    if (!running())
        return;
    setRunning(false);
    setStatusText(QStringLiteral("Cancelled!"));
    setDownloadStatus(StatusCodes::Cancelled);
    emit cancelled();
}

void FakeTask::pause()
{
    ++pauseCount;
    if (running())
        setPaused(true);
}

void FakeTask::resume()
{
    ++resumeCount;
    setPaused(false);
}

void FakeTask::finish()
{
    setProgress(1.0);
    setStatusText(QStringLiteral("Finished!"));
    setDownloadStatus(StatusCodes::Finished);
    setRunning(false);
    emit finished();
}

void FakeTask::fail(const QString &reason)
{
    setStatusText(QStringLiteral("Error: ") + reason);
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    emit cancelled();
}

DownloadType::Value FakeTaskFactory::typeOf(TaskOrigin origin)
{
    switch (origin) {
    case TaskOrigin::FileDownload: return DownloadType::SoftDownload;
    case TaskOrigin::TorrentDownload: return DownloadType::LibDownload;
    case TaskOrigin::SoftInstall: return DownloadType::SoftInstall;
    case TaskOrigin::LibInstall: return DownloadType::LibInstall;
    case TaskOrigin::VKSInstall: return DownloadType::VKSInstall;
    case TaskOrigin::LibMove:
    case TaskOrigin::LibCopy: return DownloadType::CopyMoveProduct;
    case TaskOrigin::SoftUninstall:
    case TaskOrigin::VKSUninstall:
    case TaskOrigin::LibUninstall:
    case TaskOrigin::QTNTrumpetsUninstall: return DownloadType::RemoveProduct;
    }
    // Reached only by a value outside the listed origins.
    return DownloadType::SoftDownload;
}

DownloadWrapper *FakeTaskFactory::createTask(const TaskRequest &request)
{
    requests.append(request);
    auto *task = new FakeTask(typeOf(request.origin), withJobs);
    const bool transfer = DownloadType::isDownloadLane(task->downloadType());
    // One explicit field is enough for this branch. With only a file id, the source becomes the
    // fixed URL plus that id, and the destination stays empty.
    if (!request.source.isEmpty() || !request.destination.isEmpty() || !request.sourceFileId.isEmpty()) {
        task->setSource(request.source.isEmpty()
                            ? QStringLiteral("https://example.invalid/file/") + request.sourceFileId
                            : request.source);
        task->setDestination(request.destination);
    } else {
        // A transfer goes from a fixed URL to downloadPath; other tasks start from downloadPath,
        // where the download ended, and go to installPath.
        task->setSource(transfer ? QStringLiteral("https://example.invalid/file") : request.downloadPath);
        task->setDestination(transfer ? request.downloadPath : request.installPath);
    }
    task->setFileList(request.fileList);
    if (transfer && !resultFile.isEmpty())
        task->setFilePath(resultFile);
    return task;
}
