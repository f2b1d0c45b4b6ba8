#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class DownloadWrapper;
class ObjectModel;
class StorageManagement;

// The task list's order of work: two lanes that run one task each, the download lane (task
// types 0 and 1) and the install lane (all others), the free-space claims of the listed tasks,
// and the end of tasks that leave the list. The list and the storage manager belong to the
// owner. Handlers of a task's signals use the queue as their context: a task that leaves the
// list is disconnected from it.
class TaskQueue : public QObject
{
    Q_OBJECT

public:
    enum class Lane { Download, Install };
    // The kinds of free-space claim a task makes.
    enum class Claim { Download, Install, Move, Copy };

    TaskQueue(ObjectModel *downloads, StorageManagement *storage, QObject *parent);

    DownloadWrapper *taskAt(int row) const;
    QList<DownloadWrapper *> tasks() const;
    bool isListed(const DownloadWrapper *task) const;
    // The row of the task with that object id, -1 when none.
    int rowOf(const QString &objectID) const;
    // The model's property was written from outside (QML may write it).
    void noteSpeedDisplayRunning(bool running) { m_speedDisplayRunning = running; }
    // A download is running or queued.
    bool downloadsActive() const;
    // Any task is running or queued.
    bool anyActive() const;
    // A move, copy or removal is running.
    bool moveOrRemovalRunning() const;

    static Lane laneOf(const DownloadWrapper *task);
    void startNext(Lane lane);
    void startNextDownload();
    void startNextInstall();
    // Only the task that holds a lane frees it.
    void freeLane(Lane lane, DownloadWrapper *task);
    bool tickTimerActive() const { return m_tickTimer.isActive(); }

    // Free-space claims belong to the task that made them: the end of one task never releases
    // the claim of another task of the same component or product.
    void claim(Claim kind, const QString &id, const DownloadWrapper *task, const QString &path, qint64 bytes);
    void releaseClaims(const DownloadWrapper *task);

    void pauseDownloads();
    void resumeDownloads();
    void setMaxSpeed(int bytesPerSecond);
    // Stops every task that has not ended and cancels the queued ones; keepDownloadedData
    // interrupts running tasks instead. Returns the number of listed tasks.
    int endAll(bool keepDownloadedData);
    // Takes the task of that row out of the list and retires it.
    void remove(int row);
    // Removes the finished and cancelled tasks.
    void removeEnded();
    // Takes every task out of the list; none of the list's handlers runs for them.
    void clear();
    // A task leaves the list: destroyed once it no longer runs; its lane goes on.
    void retire(DownloadWrapper *task);

signals:
    // The overall figures are due: a tick, or a lane found nothing more to do.
    void figuresDue();
    void speedDisplayRunningChanged(bool running);
    // endAll begins.
    void endingAll();

private:
    QPointer<DownloadWrapper> &laneHolder(Lane lane);
    void setSpeedDisplayRunning(bool running);

    ObjectModel *m_downloads = nullptr;
    StorageManagement *m_storage = nullptr;
    QPointer<DownloadWrapper> m_downloadLaneTask;
    QPointer<DownloadWrapper> m_installLaneTask;
    bool m_cancelling = false;
    bool m_speedDisplayRunning = false;
    QTimer m_tickTimer;
};
