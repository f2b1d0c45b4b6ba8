#pragma once

#include "tasks/downloadwrapper.h"
#include "tasks/elicenser/elicenserlibfiles.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QStringList>

// Deletes the old-format library files of the chosen folders, folder by folder, on the global
// thread pool; a folder left empty goes too. Never part of the task list: the progress view
// shows it. Status text and progress reach the task's properties on the main thread.
class ElicenserLibUninstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    explicit ElicenserLibUninstaller(QObject *parent = nullptr);
    // Waits for a running deletion: the job never outlives the task.
    ~ElicenserLibUninstaller() override;

    QStringList folders() const { return m_folders; }
    void setFolders(const QStringList &folders) { m_folders = folders; }
    void setZoFileList(elicenser::ZoFileList zoFiles) { m_zoFiles = std::move(zoFiles); }

    // Starts the deletion of folders(); does nothing while one runs.
    void start() override;

private:
    void deleteFolders(const QStringList &folders, const elicenser::ZoFileList &zoFiles);
    void onDeletionFinished();

    QStringList m_folders;
    elicenser::ZoFileList m_zoFiles;
    QFuture<void> m_workerFuture;
    QFutureWatcher<void> m_workerWatcher;
};
