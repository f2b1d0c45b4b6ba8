#pragma once

#include "tasks/downloadwrapper.h"
#include "tasks/taskfactory.h"

#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

// A task kind for tests of the task list. It runs until the test ends it (finish, fail) or
// until stop. With a job it works on the global thread pool like the real kinds do: the job
// reports progress to the task through queued calls, stop ends the job, and the task reports
// cancelled once the job has ended; the destructor joins the job.
class FakeTask : public DownloadWrapper
{
    Q_OBJECT
public:
    explicit FakeTask(DownloadType::Value type, bool withJob = false, QObject *parent = nullptr);
    ~FakeTask() override;

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    // Counts, then stops as stop() does.
    void interrupt() override;

    // Ends a run as the kinds do.
    void finish();
    void fail(const QString &reason);

    int startCount = 0;
    int stopCount = 0;
    int pauseCount = 0;
    int resumeCount = 0;
    int interruptCount = 0;
    // A stop that does nothing, as kinds without a stop of their own.
    bool ignoreStop = false;

    bool jobRunning() const { return m_watcher.isRunning(); }
    static int liveCount();

private:
    void endJob();

    bool m_withJob = false;
    std::atomic_bool m_stopRequested{false};
    std::atomic_int m_ticks{0};
    QMutex m_mutex;
    QWaitCondition m_wake;
    QFutureWatcher<void> m_watcher;
};

// Makes a FakeTask of the lane type that the request's creator gives, with source and
// destination from the request. It keeps every request it was asked for.
class FakeTaskFactory : public TaskFactory
{
public:
    DownloadWrapper *createTask(const TaskRequest &request) override;

    static DownloadType::Value typeOf(TaskOrigin origin);

    QList<TaskRequest> requests;
    bool withJobs = false;
    // The file a download reports as its result; empty for none.
    QString resultFile;
};
