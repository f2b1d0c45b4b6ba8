#pragma once

#include "tasks/downloadwrapper.h"

// A task for QML tests of the task views: does no work, counts the calls the buttons make and
// follows pause and resume in "paused" as a real task does.
class TaskDouble : public DownloadWrapper
{
    Q_OBJECT
    Q_PROPERTY(int pauseCount READ pauseCount NOTIFY callsChanged)
    Q_PROPERTY(int resumeCount READ resumeCount NOTIFY callsChanged)
    Q_PROPERTY(int stopCount READ stopCount NOTIFY callsChanged)
    Q_PROPERTY(int retryCount READ retryCount NOTIFY callsChanged)
public:
    explicit TaskDouble(QObject *parent = nullptr);

    int pauseCount() const { return m_pauseCount; }
    int resumeCount() const { return m_resumeCount; }
    int stopCount() const { return m_stopCount; }
    int retryCount() const { return m_retryCount; }

    void stop() override;
    void pause() override;
    void resume() override;

signals:
    void callsChanged();

private:
    int m_pauseCount = 0;
    int m_resumeCount = 0;
    int m_stopCount = 0;
    int m_retryCount = 0;
};
