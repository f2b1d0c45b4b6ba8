#pragma once

#include "tasks/taskfactory.h"

#include <memory>

// Builds the install kinds of the install lane that exist so far: the library install task,
// installing from the request's download folder into its install folder; the setup task for a
// downloaded setup (with the setup switches) and for a software product's uninstaller (its
// uninstall string, with the uninstall switches). Requests of other kinds go to the next
// factory (none: no task).
class InstallTaskFactory : public TaskFactory
{
public:
    explicit InstallTaskFactory(std::unique_ptr<TaskFactory> next = {});

    DownloadWrapper *createTask(const TaskRequest &request) override;

private:
    std::unique_ptr<TaskFactory> m_next;
};
