#pragma once

#include "tasks/taskfactory.h"

#include <QStringList>

#include <memory>

// Builds the kinds of the install lane: the library install task, installing from the request's
// download folder into its install folder; the setup task for a downloaded setup (with the
// setup switches) and for a software product's uninstaller (its uninstall string, with the
// uninstall switches); the NKS install (the archive into the install folder, with the VST2
// folder) and removal (the component's content folder and installed entries); the library
// removal, move and copy (the product's folder, to the request's download path for a move or
// copy). Requests of other kinds go to the next factory (none: no task).
class InstallTaskFactory : public TaskFactory
{
public:
    explicit InstallTaskFactory(std::unique_ptr<TaskFactory> next = {});

    DownloadWrapper *createTask(const TaskRequest &request) override;

    // The names a library's removal, move or copy works through: the installed files of the
    // component, or of every component of the product.
    static QStringList libraryFiles(const ProductObject *product, const ComponentObject *component);
    // The installed entries of an NKS component's installed sub-components, in order, and the
    // last of them that ends with ".xml".
    static QStringList nksInstalledEntries(const ComponentObject *component);
    static QString nksDescriptionFileName(const QStringList &entries);

private:
    std::unique_ptr<TaskFactory> m_next;
};
