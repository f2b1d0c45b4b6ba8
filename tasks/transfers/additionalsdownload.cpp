#include "tasks/transfers/additionalsdownload.h"

#include "catalogue/additionalsobject.h"
#include "tasks/transfers/filedownload.h"

void registerAdditionalsDownloads()
{
    AdditionalsObject::setDownloadFactory([](APIXQJ *api, QObject *parent) -> QObject * {
        auto *task = new FileDownload(api, parent);
        task->setUseToken(true);
        return task;
    });
}
