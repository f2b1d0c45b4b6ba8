#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The file download task an additional download drives. The tasks live in a layer above the
// catalogue; their object implements this interface (qobject_cast finds it) and is what QML
// sees as the record's additionalDownload.
class AdditionalTask
{
public:
    virtual ~AdditionalTask() = default;

    // The task itself, owned by the record it was made for.
    virtual QObject *taskObject() = 0;
    virtual bool isRunning() const = 0;
    // Sets the download status back to none and the progress to 0.
    virtual void clearProgress() = 0;
    // Fetches source into destination under fileName.
    virtual void startFile(const QString &source, const QString &fileName, const QString &destination) = 0;
    // Calls finished after each finished run and cancelled after each cancelled one while
    // context lives.
    virtual void watchEnd(QObject *context, std::function<void()> finished, std::function<void()> cancelled) = 0;
};

#define AdditionalTask_iid "Orvane.AdditionalTask"
Q_DECLARE_INTERFACE(AdditionalTask, AdditionalTask_iid)
