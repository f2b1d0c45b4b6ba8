#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>

class DownloadSettings;
class DownloadWrapper;
class ObjectModel;
class TaskFactories;

// The tasks of files the user dropped on the window or opened with the program. They work on
// copies: the user's file is never renamed or deleted. The two that return a path wait in a
// local event loop, at most dropOperationTimeout() ms, and end early on cancelDropOperation().
class DroppedFileTasks : public QObject
{
    Q_OBJECT

public:
    DroppedFileTasks(ObjectModel *downloads, TaskFactories *factories, const DownloadSettings *locations,
                     QObject *parent);
    ~DroppedFileTasks() override;

    // Lists a setup run of the file and starts it at once, outside the lanes.
    void installSoftwareFile(const QString &path);
    // The package information file the metainfo file leads to; empty on failure.
    QString runTorrentFile(const QString &path);
    // The package description found in the VKS archive; empty on failure. archive receives
    // the ".zip" copy that an install of the package takes as its source.
    QString unpackVksFile(const QString &path, QString *archive);
    void cancelDropOperation();
    int dropOperationTimeout() const { return m_dropTimeoutMs; }
    void setDropOperationTimeout(int ms) { m_dropTimeoutMs = ms; }

signals:
    void popupWanted(const QString &message);
    void progressViewWanted();

private:
    // Runs a task outside the lanes and waits for its end; false when it failed, timed out or
    // was cancelled.
    bool runAside(DownloadWrapper *task);
    // Runs the task aside and disposes of it; its result file, empty when it failed.
    QString runAsideForFile(DownloadWrapper *task);

    ObjectModel *m_downloads = nullptr;
    TaskFactories *m_factories = nullptr;
    const DownloadSettings *m_locations = nullptr;
    int m_dropTimeoutMs = 120000;
    QPointer<QEventLoop> m_dropLoop;
};
