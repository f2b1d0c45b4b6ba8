#include "tasks/installtaskfactory.h"

#include "tasks/libraryinstaller.h"
#include "tasks/softwareinstaller.h"

InstallTaskFactory::InstallTaskFactory(std::unique_ptr<TaskFactory> next)
    : m_next(std::move(next))
{
}

DownloadWrapper *InstallTaskFactory::createTask(const TaskRequest &request)
{
    switch (request.origin) {
    case TaskOrigin::LibInstall: {
        auto *task = new LibraryInstaller;
        task->setSource(request.source);
        task->setDestination(request.destination);
        task->setFileList(request.fileList);
        return task;
    }
    case TaskOrigin::SoftInstall:
    case TaskOrigin::SoftUninstall: {
        auto *task = new SoftwareInstaller;
        task->setSource(request.source);
        task->setDestination(request.destination);
        task->setArguments(request.arguments);
        return task;
    }
    // NKS installs and removals, library copies, moves and removals: their kinds are built by
    // the next factory once they exist.
    default:
        return m_next ? m_next->createTask(request) : nullptr;
    }
}
