#include "tasks/installtaskfactory.h"

#include "tasks/libraryinstaller.h"

InstallTaskFactory::InstallTaskFactory(std::unique_ptr<TaskFactory> next)
    : m_next(std::move(next))
{
}

DownloadWrapper *InstallTaskFactory::createTask(const TaskRequest &request)
{
    if (request.origin == TaskOrigin::LibInstall) {
        auto *task = new LibraryInstaller;
        task->setSource(request.downloadPath);
        task->setDestination(request.installPath);
        return task;
    }
    return m_next ? m_next->createTask(request) : nullptr;
}
