#pragma once

#include "tasks/taskfactory.h"

#include <memory>

// Builds the kinds of the install lane that exist so far and applies the request: the library
// install task, and the setup task for a setup or a software product's uninstaller with its
// switches. Requests of other kinds go to the next factory (none: no task).
class InstallTaskFactory : public TaskFactory
{
public:
    explicit InstallTaskFactory(std::unique_ptr<TaskFactory> next = {});

    DownloadWrapper *createTask(const TaskRequest &request) override;

private:
    std::unique_ptr<TaskFactory> m_next;
};
