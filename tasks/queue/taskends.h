#pragma once

#include "tasks/queue/taskqueue.h"
#include "tasks/taskfactory.h"

#include <QObject>
#include <QString>
#include <QStringList>

class DownloadWrapper;
class ProductActions;
class ProductObject;
class TaskFactories;

// What happens when a listed task starts, ends or is retried: its lane goes on, a finished
// download is replaced in its row by its install task, the product's and component's download
// state goes back once nothing else works on them, and the follow-ups of installs and removals.
class TaskEnds : public QObject
{
    Q_OBJECT

public:
    TaskEnds(TaskQueue *queue, TaskFactories *factories, ProductActions *actions);

    // Every handler is queued and uses the queue as its context.
    void connectHandlers(DownloadWrapper *task, const TaskRequest &request);
    void resetProductDownloadStatus(DownloadWrapper *task);
    // Once the catalogue is ready: downloads and installs that were left unfinished (the
    // program was closed or crashed meanwhile, or the user signed out) are named in one
    // message (popupWanted), once. Returns their names.
    QStringList reportInterruptedTasks();

signals:
    void statusMessage(const QString &message);
    void libInstalledUninstalled(ProductObject *product);
    void figuresDue();
    void popupWanted(const QString &message);

private:
    void endOfLane(TaskQueue::Lane lane, DownloadWrapper *task, bool reset);
    void onStarted(DownloadWrapper *task, const TaskRequest &request);
    void onFinished(DownloadWrapper *task, const TaskRequest &request);
    void onCancelled(DownloadWrapper *task, const TaskRequest &request);
    void onRetry(DownloadWrapper *task, TaskQueue::Lane lane);
    void followUpDownload(DownloadWrapper *task, const TaskRequest &request);
    void libraryFollowUp(DownloadWrapper *task);
    void partnerRefresh(DownloadWrapper *task);
    void restorePreferenceFiles(DownloadWrapper *task, const TaskRequest &request);

    TaskQueue *m_queue = nullptr;
    TaskFactories *m_factories = nullptr;
    ProductActions *m_actions = nullptr;
};
