/*
 * Runs the search for old-format library folders, keeps the results as selectable rows and hands
 * the selected paths to the deletion task. createModel empties the list and starts a scan on a
 * pool thread; onScanFinished, back on the model's thread, either starts a waiting scan or turns
 * the result into rows. At most one scan runs at a time, and m_scanActive stays true until its end
 * has been handled. The deletion task's finished signal is passed on as elicenserLibsDeleted.
 */
#include "tasks/elicenser/elicenserlibmodel.h"

#include "tasks/elicenser/elicenserlibobject.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

ElicenserLibModel::ElicenserLibModel(QObject *parent)
    : QObject(parent)
    , m_eliViewModel(new ObjectModel(this))
    , m_zoFiles(elicenser::builtInZoFileList())
{
    setEliDeleteProgress(new ElicenserLibUninstaller(this));
    connect(&m_scanWatcher, &QFutureWatcherBase::finished, this, &ElicenserLibModel::onScanFinished,
            Qt::QueuedConnection);
}

ElicenserLibModel::~ElicenserLibModel()
{
    // Disconnected first so that no finish is handled during destruction. The scan asks about
    // cancellation before each folder, so the wait lasts about as long as the folder in hand.
    m_scanWatcher.disconnect(this);
    m_scanFuture.cancel();
    m_scanFuture.waitForFinished();
}

void ElicenserLibModel::setEliDeleteProgress(ElicenserLibUninstaller *task)
{
    if (task == m_eliDeleteProgress)
        return;
    // A replaced task must no longer trigger elicenserLibsDeleted. It is not deleted here; its
    // owner stays responsible for it.
    disconnect(m_deletedConnection);
    m_eliDeleteProgress = task;
    if (task) {
        // Scan and deletion must judge ".dat" names by the same list, or listed folders could keep
        // their files.
        task->setZoFileList(m_zoFiles);
        m_deletedConnection = connect(task, &DownloadWrapper::finished, this, &ElicenserLibModel::elicenserLibsDeleted);
    }
    emit eliDeleteProgressChanged();
}

void ElicenserLibModel::setZoFileList(elicenser::ZoFileList zoFiles)
{
    m_zoFiles = std::move(zoFiles);
    if (m_eliDeleteProgress)
        m_eliDeleteProgress->setZoFileList(m_zoFiles);
}

void ElicenserLibModel::resetModel()
{
    // Dropped as well as cancelling, since onScanFinished would otherwise start the waiting scan
    // once the cancelled one ends.
    m_pendingScan.reset();
    m_scanFuture.cancel();
    clearRows();
}

// The old rows go once control is back in the event loop: a view may still be reading them.
void ElicenserLibModel::clearRows()
{
    // A copy of the pointers, needed because the model gives up its rows before they are deleted.
    const QList<QObject *> rows = m_eliViewModel->objects();
    m_eliViewModel->clearModel();
    for (QObject *row : rows)
        row->deleteLater();
}

void ElicenserLibModel::createModel(const QUrl &path)
{
    clearRows();
    emit openBusyPopup(tr("Searching eLicenser libraries... This can take several minutes!\nIMPORTANT: Do not "
                          "interrupt the scan process."));
    const QString folder = path.toLocalFile();
    // This also holds when the scan has ended but onScanFinished has not run yet, so a new future
    // never replaces an unhandled one.
    if (m_scanActive) {
        // The earlier scan is abandoned: it stops at its next folder, and this one follows.
        m_scanFuture.cancel();
        // Only the latest request is kept: if B and then C are asked for while A runs, C alone
        // follows.
        m_pendingScan = folder;
        return;
    }
    startScan(folder);
}

void ElicenserLibModel::startScan(const QString &folder)
{
    m_scanActive = true;
    // The job gets its own copies of the folder and the list function and never touches the model.
    // A later setZoFileList affects the next scan only.
    m_scanFuture = QtConcurrent::run(
        [](QPromise<QList<elicenser::FoundFolder>> &promise, const QString &root,
           const elicenser::ZoFileList &zoFiles) {
            promise.addResult(
                elicenser::scanForLibraryFolders(root, zoFiles, [&promise] { return promise.isCanceled(); }));
        },
        folder, m_zoFiles);
    m_scanWatcher.setFuture(m_scanFuture);
}

void ElicenserLibModel::onScanFinished()
{
    m_scanActive = false;
    if (m_pendingScan) {
        // Emptied before the start; otherwise the end of this next scan would start it again.
        const QString next = *std::exchange(m_pendingScan, std::nullopt);
        startScan(next);
        return;
    }
    // A cancelled scan leaves the list empty and opens no view or message. The count is checked
    // because result() needs a result to be there.
    if (m_scanFuture.isCanceled() || m_scanFuture.resultCount() == 0)
        return;

    QList<QObject *> rows;
    for (const elicenser::FoundFolder &found : m_scanFuture.result()) {
        // Rows have no parent, so clearRows has to delete them. They start enabled, so every found
        // folder is selected at first.
        auto *row = new ElicenserLibObject;
        row->setFullPath(found.path);
        row->setFolderName(QFileInfo(found.path).fileName());
        row->setKalrionLib(found.kalrion);
        rows.append(row);
    }
    m_eliViewModel->addMany(rows);
    emit closeBusyPopup();
    if (m_eliViewModel->size() > 0)
        emit openElicenserView();
    else
        emit openCustomPopup(tr("There were no eLicenser protected libraries found in the chosen location."));
}

void ElicenserLibModel::cancelScanThread()
{
    m_pendingScan.reset();
    m_scanFuture.cancel();
}

// Rows of the other kind keep their selection, so the two groups can be switched independently.
void ElicenserLibModel::selectByKind(bool kalrion, bool selected)
{
    for (QObject *object : m_eliViewModel->objects()) {
        auto *row = qobject_cast<ElicenserLibObject *>(object);
        if (row && row->kalrionLib() == kalrion)
            row->setEnabled(selected);
    }
}

void ElicenserLibModel::selectElicenserZO(bool selected)
{
    selectByKind(false, selected);
}

void ElicenserLibModel::selectElicenserKA(bool selected)
{
    selectByKind(true, selected);
}

bool ElicenserLibModel::deleteElicenserLibs()
{
    if (!m_eliDeleteProgress || m_eliDeleteProgress->running())
        return false;
    QStringList folders;
    for (QObject *object : m_eliViewModel->objects()) {
        const auto *row = qobject_cast<ElicenserLibObject *>(object);
        if (row && row->enabled())
            folders.append(row->fullPath());
    }
    if (folders.isEmpty())
        return false;
    // The folders must be set before start(), which copies them for its job. The status is reset
    // because an earlier run leaves it at Finished.
    m_eliDeleteProgress->setFolders(folders);
    m_eliDeleteProgress->setDownloadStatus(StatusCodes::Null);
    m_eliDeleteProgress->start();
    emit eliDeleteProgressChanged();
    return true;
}
