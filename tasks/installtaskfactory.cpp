#include "tasks/installtaskfactory.h"

#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/libraryinstaller.h"
#include "tasks/libraryuninstaller.h"
#include "tasks/nksinstaller.h"
#include "tasks/nksuninstaller.h"
#include "tasks/softwareinstaller.h"

namespace {

template <typename T>
QList<T *> children(const ObjectModel *model)
{
    QList<T *> list;
    for (int i = 0; model && i < model->size(); ++i) {
        if (auto *item = qobject_cast<T *>(model->get(i)))
            list.append(item);
    }
    return list;
}

} // namespace

QStringList InstallTaskFactory::libraryFiles(const ProductObject *product, const ComponentObject *component)
{
    if (component)
        return component->installedFiles();
    QStringList files;
    if (product) {
        for (const ComponentObject *comp : children<ComponentObject>(product->components()))
            files += comp->installedFiles();
    }
    return files;
}

QStringList InstallTaskFactory::nksInstalledEntries(const ComponentObject *component)
{
    QStringList entries;
    if (!component)
        return entries;
    for (const SubComponentObject *sub : children<SubComponentObject>(component->subComponents())) {
        if (sub->installed())
            entries += sub->installedFileNames();
    }
    return entries;
}

QString InstallTaskFactory::nksDescriptionFileName(const QStringList &entries)
{
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->endsWith(QLatin1String(".xml")))
            return *it;
    }
    return {};
}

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
    if (request.origin == TaskOrigin::NKSInstall) {
        auto *task = new NKSInstaller;
        task->setSource(request.downloadPath);
        task->setDestination(request.installPath);
        task->setVst64Dir(request.vst2Location);
        return task;
    }
    if (request.origin == TaskOrigin::NKSUninstall && request.component) {
        auto *task = new NKSUninstaller;
        task->setSource(request.component->location());
        const QStringList entries = nksInstalledEntries(request.component);
        task->setInstalledEntries(entries);
        task->setDescriptionFileName(nksDescriptionFileName(entries));
        return task;
    }
    if (request.product && (request.origin == TaskOrigin::LibUninstall || request.origin == TaskOrigin::LibMove
                            || request.origin == TaskOrigin::LibCopy)) {
        auto *task = new LibraryUninstaller;
        task->setSource(request.product->location());
        if (request.origin == TaskOrigin::LibUninstall) {
            task->setMode(LibraryUninstaller::DeleteMode);
            task->setDownloadType(DownloadType::RemoveProduct);
            task->setFiles(libraryFiles(request.product, request.component));
        } else {
            task->setMode(request.origin == TaskOrigin::LibCopy ? LibraryUninstaller::CopyMode : LibraryUninstaller::MoveMode);
            task->setDestination(request.downloadPath);
            task->setFiles(libraryFiles(request.product, nullptr));
        }
        return task;
    }
    return m_next ? m_next->createTask(request) : nullptr;
}
