/*
 * Turns a task request into a file or torrent download that is ready to start, or passes it down a
 * chain of factories. The origin picks the builder, and both builders take their address from
 * sourceOf, so the rule for explicit addresses and file ids is the same for the two kinds.
 */
#include "tasks/transfers/transfertaskfactory.h"

#include "account/apixqj.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/transfers/torrentdownload.h"

TransferTaskFactory::TransferTaskFactory(APIXQJ *api, std::unique_ptr<TaskFactory> next)
    : m_api(api)
    , m_next(std::move(next))
{}

DownloadWrapper *TransferTaskFactory::createTask(const TaskRequest &request)
{
    switch (request.origin) {
    case TaskOrigin::FileDownload: return createFileDownload(request);
    case TaskOrigin::TorrentDownload: return createTorrentDownload(request);
    default: return m_next ? m_next->createTask(request) : nullptr;
    }
}

QString TransferTaskFactory::sourceOf(const TaskRequest &request) const
{
    // An explicit source wins over a file id. With neither, the empty source is returned as it is,
    // and the task is still created with it.
    if (!request.source.isEmpty() || request.sourceFileId.isEmpty())
        return request.source;
    return m_api ? m_api->fileDownloadUrl(request.sourceFileId) : QString();
}

DownloadWrapper *TransferTaskFactory::createFileDownload(const TaskRequest &request)
{
    auto *task = new FileDownload(m_api);
    task->setSource(sourceOf(request));
    task->setDestination(request.destination);
    task->setUseToken(true);
    task->setFileName(request.fileName);
    return task;
}

DownloadWrapper *TransferTaskFactory::createTorrentDownload(const TaskRequest &request)
{
    auto *task = new TorrentDownload(m_api);
    task->setSource(sourceOf(request));
    task->setDestination(request.destination);
    task->setFileList(request.fileList);
    task->setPackageInfoOnly(request.infoOnly);
    return task;
}
