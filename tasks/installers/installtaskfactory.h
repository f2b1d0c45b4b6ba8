#pragma once

#include "tasks/taskfactory.h"

#include <memory>

// Builds the kinds of the install lane and applies the request: the library install task; the
// setup task for a setup or a software product's uninstaller with its switches; the VKS install
// (also unpack-only, for a dropped archive) with the VST2 folder, and the VKS removal with its
// installed entries and description file; the library copy, move and removal with their files.
// Requests of other kinds go to the next factory (none: no task).
class InstallTaskFactory : public TaskFactory
{
public:
    explicit InstallTaskFactory(std::unique_ptr<TaskFactory> next = {});

    DownloadWrapper *createTask(const TaskRequest &request) override;

private:
    std::unique_ptr<TaskFactory> m_next;
};
