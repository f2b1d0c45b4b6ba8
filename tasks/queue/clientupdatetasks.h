#pragma once

#include "account/clientupdater.h"

#include <functional>

// The self-update's tasks: a FileDownload of the new setup, a second request for its detached
// signature (the file name followed by ".sig"), then a SoftwareInstaller marked as the
// program's update with the update switches. Any failure gives the update up, and the program
// goes on with its running version.
class ClientUpdateTasks : public ClientUpdater
{
public:
    // quit: handed to the setup task (tests replace how the program ends).
    explicit ClientUpdateTasks(std::function<void()> quit = {});

    QObject *idleProgress(QObject *parent) override;
    QObject *startUpdate(APIXQJ *api, const QString &url, const QString &fileName, const QString &downloadName,
                         const QString &folder) override;

    // The signature's address: the setup's address with the query item "signature=1".
    static QString signatureUrl(const QString &setupUrl);

private:
    std::function<void()> m_quit;
};
