#include "tasks/installtaskfactory.h"

#include "catalogue/productobject.h"
#include "tasks/libraryinstaller.h"
#include "tasks/softwareinstaller.h"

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
    if (request.origin == TaskOrigin::SoftInstall) {
        auto *task = new SoftwareInstaller;
        task->setSource(request.downloadPath);
        task->setDestination(request.installPath);
        task->setArguments(SoftwareInstaller::setupArguments(request.vst2Location));
        return task;
    }
    if (request.origin == TaskOrigin::SoftUninstall && request.product) {
        auto *task = new SoftwareInstaller;
        task->setSource(request.product->uninstallString());
        task->setDownloadType(DownloadType::RemoveProduct);
        task->setArguments(SoftwareInstaller::uninstallArguments());
        return task;
    }
    return m_next ? m_next->createTask(request) : nullptr;
}
