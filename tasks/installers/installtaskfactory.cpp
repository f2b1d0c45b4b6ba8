/*
 * Turns a task request into the matching installer or uninstaller object, filled from the request
 * but not started. Origins not handled here go to the next factory in the chain, which this one
 * owns. Created tasks have no parent and no pointer to them is kept, so the caller takes them
 * over.
 */
#include "tasks/installers/installtaskfactory.h"

#include "tasks/installers/libraryinstaller.h"
#include "tasks/installers/libraryuninstaller.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/installers/vksinstaller.h"
#include "tasks/installers/vksuninstaller.h"

InstallTaskFactory::InstallTaskFactory(std::unique_ptr<TaskFactory> next)
    : m_next(std::move(next))
{}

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
        // Installing and uninstalling use the same class and the origin is not passed on, so the
        // request's arguments must carry the difference.
        auto *task = new SoftwareInstaller;
        task->setSource(request.source);
        task->setDestination(request.destination);
        task->setArguments(request.arguments);
        return task;
    }
    case TaskOrigin::VKSInstall: {
        auto *task = new VKSInstaller;
        task->setSource(request.source);
        task->setDestination(request.destination);
        task->setFileList(request.fileList);
        task->setVst64Dir(request.vst2Location);
        // The request's infoOnly flag becomes the installer's unpack-only setting.
        task->setUnpackOnly(request.infoOnly);
        return task;
    }
    case TaskOrigin::VKSUninstall: {
        auto *task = new VKSUninstaller;
        task->setSource(request.source);
        task->setInstalledEntries(request.fileList);
        task->setDescriptionFileName(request.descriptionFileName);
        return task;
    }
    case TaskOrigin::LibUninstall:
    case TaskOrigin::LibMove:
    case TaskOrigin::LibCopy:
    case TaskOrigin::QTNTrumpetsUninstall: {
        auto *task = new LibraryUninstaller;
        task->setSource(request.source);
        task->setDestination(request.destination);
        task->setFiles(request.fileList);
        // The cast goes by number, so both enums must keep matching values; the compiler would not
        // notice a reordering. The mode comes from filesMode, not from which of the four origins
        // was given.
        task->setMode(LibraryUninstaller::Mode(int(request.filesMode)));
        return task;
    }
    // At the end of the chain an unknown origin gives null, which callers must expect.
    default: return m_next ? m_next->createTask(request) : nullptr;
    }
}
