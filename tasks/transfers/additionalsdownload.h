#pragma once

#include "catalogue/additionaltask.h"
#include "tasks/transfers/filedownload.h"

// The file download of one additional download: fetched with the account's token.
class AdditionalsDownload : public FileDownload, public AdditionalTask
{
    Q_OBJECT
    Q_INTERFACES(AdditionalTask)

public:
    explicit AdditionalsDownload(APIXQJ *api, QObject *parent = nullptr);

    QObject *taskObject() override { return this; }
    bool isRunning() const override;
    void clearProgress() override;
    void startFile(const QString &source, const QString &fileName, const QString &destination) override;
    void watchEnd(QObject *context, std::function<void()> finished, std::function<void()> cancelled) override;
};

// Gives every additional download of the catalogue its file download task (the catalogue
// cannot make tasks itself: they live above it).
void registerAdditionalsDownloads();
