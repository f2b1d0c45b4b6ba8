#pragma once

#include <QString>

class APIXQJ;
class QObject;

// What the program's self-update needs of the task classes, which lie above the account
// client: the download of the new setup and its run. Backend gives APIXQJ an implementation.
class ClientUpdater
{
public:
    virtual ~ClientUpdater() = default;

    // The progress object shown before any update runs: an idle task, a child of parent.
    virtual QObject *idleProgress(QObject *parent) = 0;

    // Downloads the setup at url (and its signature) into folder as fileName, then runs it as
    // the program's update. Returns the download task, a child of api, as the update's progress
    // object. When the download, the signature or the setup fails, api->clientUpdateGivenUp()
    // is called; after a successful setup the program quits.
    virtual QObject *startUpdate(APIXQJ *api, const QString &url, const QString &fileName, const QString &downloadName,
                                 const QString &folder) = 0;
};
