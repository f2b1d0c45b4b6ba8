#include "tests/support/taskdouble.h"

TaskDouble::TaskDouble(QObject *parent)
    : DownloadWrapper(parent)
{
    // retry() only asks the task list for a new attempt.
    connect(this, &DownloadWrapper::retryClicked, this, [this] {
        ++m_retryCount;
        emit callsChanged();
    });
}

void TaskDouble::stop()
{
    ++m_stopCount;
    emit callsChanged();
}

void TaskDouble::pause()
{
    ++m_pauseCount;
    setPaused(true);
    emit callsChanged();
}

void TaskDouble::resume()
{
    ++m_resumeCount;
    setPaused(false);
    emit callsChanged();
}
