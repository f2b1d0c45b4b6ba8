/*
 * Deletes library files on a pool thread while the task's properties change only on its own
 * thread. start() gives the job copies of the folders and the list function, the job posts text
 * and progress back, and the future watcher calls onDeletionFinished at the end.
 */
#include "tasks/elicenser/elicenserlibuninstaller.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

ElicenserLibUninstaller::ElicenserLibUninstaller(QObject *parent)
    : DownloadWrapper(parent)
    , m_zoFiles(elicenser::builtInZoFileList())
{
    connect(&m_workerWatcher, &QFutureWatcherBase::finished, this, &ElicenserLibUninstaller::onDeletionFinished);
}

ElicenserLibUninstaller::~ElicenserLibUninstaller()
{
    m_workerWatcher.disconnect(this);
    // The job captures this, so it must end before the object goes.
    m_workerFuture.waitForFinished();
}

void ElicenserLibUninstaller::start()
{
    if (running() || m_workerFuture.isRunning())
        return;
    m_workerFuture = QtConcurrent::run(
        [this, folders = m_folders, zoFiles = m_zoFiles] { deleteFolders(folders, zoFiles); });
    m_workerWatcher.setFuture(m_workerFuture);
    setRunning(true);
    emit started();
}

// Pool thread: the task's own state is touched only through calls queued to its thread.
void ElicenserLibUninstaller::deleteFolders(const QStringList &folders, const elicenser::ZoFileList &zoFiles)
{
    const auto post = [this](std::function<void()> change) {
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
    };
    post([this] { setProgress(0.0); });
    for (qsizetype k = 0; k < folders.size(); ++k) {
        const QString &folder = folders.at(k);
        post([this, text = QString(tr("Removing: ") + QFileInfo(folder).fileName())] { setStatusText(text); });
        elicenser::removeLibraryFiles(folder, zoFiles);
        // The share counts finished folders: with four, the steps are 0.25, 0.5, 0.75 and 1.0. An
        // empty list never reaches the division.
        post([this, share = double(k + 1) / double(folders.size())] { setProgress(share); });
    }
}

void ElicenserLibUninstaller::onDeletionFinished()
{
    setProgress(1.0);
    setDownloadStatus(StatusCodes::Finished);
    setStatusText(tr("Finished!", "Deleting of content finished"));
    // Cleared before finished() is emitted, so a listener already sees the task as idle.
    setRunning(false);
    emit finished();
}
