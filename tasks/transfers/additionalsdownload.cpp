/*
 * Adapts the file download to the catalogue's AdditionalTask interface and registers a factory, so
 * that AdditionalsObject can create such tasks without knowing their class.
 */
#include "tasks/transfers/additionalsdownload.h"

#include <utility>

#include "catalogue/additionalsobject.h"

AdditionalsDownload::AdditionalsDownload(APIXQJ *api, QObject *parent)
    : FileDownload(api, parent)
{
    setUseToken(true);
}

bool AdditionalsDownload::isRunning() const
{
    return running();
}

void AdditionalsDownload::clearProgress()
{
    setDownloadStatus(StatusCodes::Null);
    setProgress(0);
}

void AdditionalsDownload::startFile(const QString &source, const QString &fileName, const QString &destination)
{
    // All three must be set before start(), which reads the source and file name at once. An empty
    // file name makes it ask the server for one.
    setSource(source);
    setFileName(fileName);
    setDestination(destination);
    start();
}

void AdditionalsDownload::watchEnd(QObject *context, std::function<void()> finished, std::function<void()> cancelled)
{
    // With context as the receiver, both connections end when it is destroyed, so the callbacks
    // may capture it.
    connect(this, &DownloadWrapper::finished, context, std::move(finished));
    connect(this, &DownloadWrapper::cancelled, context, std::move(cancelled));
}

void registerAdditionalsDownloads()
{
    AdditionalsObject::setDownloadFactory(
        [](APIXQJ *api, QObject *parent) -> AdditionalTask * { return new AdditionalsDownload(api, parent); });
}
