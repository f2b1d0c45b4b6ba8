#pragma once

#include "tasks/taskfactory.h"

#include <memory>

class APIXQJ;

// Builds the two transfer kinds of the download lane, FileDownload and TorrentDownload, and
// applies the request: a file id becomes the service's file endpoint URL. Requests of other
// kinds go to the next factory (none: no task).
class TransferTaskFactory : public TaskFactory
{
public:
    explicit TransferTaskFactory(APIXQJ *api, std::unique_ptr<TaskFactory> next = {});

    DownloadWrapper *createTask(const TaskRequest &request) override;

private:
    QString sourceOf(const TaskRequest &request) const;
    DownloadWrapper *createFileDownload(const TaskRequest &request);
    DownloadWrapper *createTorrentDownload(const TaskRequest &request);

    APIXQJ *m_api;
    std::unique_ptr<TaskFactory> m_next;
};
