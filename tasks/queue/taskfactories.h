#pragma once

#include "tasks/taskfactory.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ComponentObject;
class DownloadSettings;
class DownloadWrapper;
class ObjectModel;
class ProductObject;
class TaskQueue;

// Creates the tasks of the list, one kind and purpose per factory function: each works out the
// task's source, destination, file list and the kind's own settings and hands the request to
// addTask, which names, claims, lists, connects and queues the task.
class TaskFactories : public QObject
{
    Q_OBJECT

public:
    // Connects a listed task's signals to the list's end handlers.
    using ListedHandler = std::function<void(DownloadWrapper *, const TaskRequest &)>;

    TaskFactories(ObjectModel *downloads, TaskQueue *queue, DownloadSettings *locations);

    // Without a factory no task can be created.
    void setTaskFactory(std::unique_ptr<TaskFactory> factory);
    TaskFactory *taskFactory() const { return m_factory.get(); }
    void setListedHandler(ListedHandler handler) { m_listed = std::move(handler); }

    // Creates a task through the factory and lists it (row −1 appends; another row replaces
    // that row's task). Returns the task, null when none was made.
    DownloadWrapper *addTask(const TaskRequest &request, int row = -1);

    void addSoftInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                        const QString &installPath);
    void addSoftUninstall(ProductObject *product, bool saveSettings);
    void addVKSInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                       const QString &installPath, bool reInstall);
    void addLibInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                       const QString &installPath, bool reInstall);
    void addFileDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                         const QString &installPath, bool downloadonly, bool otherOS, bool reInstall);
    void addTorrentDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                            const QString &installPath, bool downloadonly, bool reInstall);
    void addVKSUninstall(ProductObject *product, ComponentObject *comp);
    void addLibUninstall(ProductObject *product, ComponentObject *comp);
    void addLibMove(ProductObject *product, const QString &newLocation);
    void addLibCopy(ProductObject *product, const QString &newLocation);
    void addQTNTrumpetsUninstall(const QString &location);
    // Asks the install helper to make the VST2 folder and waits at most 5000 ms for it.
    void createDefaultVST2Path();
    // Makes the default VST2 folder (through the install helper) when it is missing.
    void ensureVst2Folder();

signals:
    void figuresDue();

private:
    // A library's installed files moved or copied to a new location.
    void addLibFiles(TaskOrigin origin, LibraryFilesMode mode, ProductObject *product, const QString &newLocation);
    static TaskRequest request(TaskOrigin origin, ProductObject *product, ComponentObject *comp);
    // A request whose source and destination are the download and install paths.
    static TaskRequest installRequest(TaskOrigin origin, ProductObject *product, ComponentObject *comp,
                                      const QString &downloadPath, const QString &installPath);

    ObjectModel *m_downloads = nullptr;
    TaskQueue *m_queue = nullptr;
    DownloadSettings *m_locations = nullptr;
    std::unique_ptr<TaskFactory> m_factory;
    ListedHandler m_listed;
};
