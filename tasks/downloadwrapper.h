#pragma once

#include "base/enums.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ProductObject;
class ComponentObject;

// Base of every long-running task: the state one row of the downloads view shows, the
// flags the task list runs its lanes with, and four virtual operations each kind fills.
//
// The base does no work: start, stop, pause and resume do nothing, and it never emits
// started, finished or cancelled itself. A kind emits finished or cancelled once per run,
// after it cleared running. A kind that starts work on other threads joins that work in its
// destructor, so a task can be destroyed once running is false.
class DownloadWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString objectID READ objectID NOTIFY objectIDChanged)
    Q_PROPERTY(QString downloadName READ downloadName WRITE setDownloadName NOTIFY downloadNameChanged)
    Q_PROPERTY(
        StatusCodes::Value downloadStatus READ downloadStatus WRITE setDownloadStatus NOTIFY downloadStatusChanged)
    Q_PROPERTY(DownloadType::Value downloadType READ downloadType WRITE setDownloadType NOTIFY downloadTypeChanged)
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool queued READ queued WRITE setQueued NOTIFY queuedChanged)
    Q_PROPERTY(bool retryPossible READ retryPossible WRITE setRetryPossible NOTIFY retryPossibleChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString destination READ destination WRITE setDestination NOTIFY destinationChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString sizeFrom READ sizeFrom WRITE setSizeFrom NOTIFY sizeFromChanged)
    Q_PROPERTY(QString sizeTo READ sizeTo WRITE setSizeTo NOTIFY sizeToChanged)
    Q_PROPERTY(int timeLeft READ timeLeft WRITE setTimeLeft NOTIFY timeLeftChanged)
    Q_PROPERTY(int speed READ speed WRITE setSpeed NOTIFY speedChanged)

public:
    explicit DownloadWrapper(QObject *parent = nullptr);
    ~DownloadWrapper() override;

    QString objectID() const { return m_objectID; }
    QString downloadName() const { return m_downloadName; }
    StatusCodes::Value downloadStatus() const { return m_downloadStatus; }
    DownloadType::Value downloadType() const { return m_downloadType; }
    QString statusText() const { return m_statusText; }
    bool running() const { return m_running; }
    bool queued() const { return m_queued; }
    bool retryPossible() const { return m_retryPossible; }
    bool paused() const { return m_paused; }
    QString source() const { return m_source; }
    QString destination() const { return m_destination; }
    double progress() const { return m_progress; }
    QString sizeFrom() const { return m_sizeFrom; }
    QString sizeTo() const { return m_sizeTo; }
    int timeLeft() const { return m_timeLeft; }
    int speed() const { return m_speed; }

    int maxSpeed() const { return m_maxSpeed; }
    QString filePath() const { return m_filePath; }
    qint64 bytesFrom() const { return m_bytesFrom; }
    qint64 bytesTo() const { return m_bytesTo; }
    QStringList fileList() const { return m_fileList; }
    // Null once the catalogue has destroyed the record.
    ProductObject *product() const;
    ComponentObject *component() const;

    void setDownloadName(const QString &name);
    void setDownloadStatus(StatusCodes::Value status);
    void setDownloadType(DownloadType::Value type);
    void setStatusText(const QString &text);
    void setRunning(bool running);
    void setQueued(bool queued);
    void setRetryPossible(bool possible);
    void setPaused(bool paused);
    void setSource(const QString &source);
    void setDestination(const QString &destination);
    void setProgress(double progress);
    void setSizeFrom(const QString &text);
    void setSizeTo(const QString &text);
    void setTimeLeft(int seconds);
    void setSpeed(int bytesPerSecond);

    void setMaxSpeed(int bytesPerSecond);
    void setFilePath(const QString &path);
    void setBytesFrom(qint64 bytes);
    void setBytesTo(qint64 bytes);
    void setFileList(QStringList list);
    void setProduct(ProductObject *product);
    void setComponent(ComponentObject *component);

    Q_INVOKABLE virtual void start();
    Q_INVOKABLE virtual void stop();
    Q_INVOKABLE virtual void pause();
    Q_INVOKABLE virtual void resume();
    // Ends a running task as stop() does, but keeps what it has downloaded so far, so that
    // the next install of the same component goes on from there (a sign-out). Kinds that
    // keep nothing worth going on from just stop.
    virtual void interrupt();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openDestination();

signals:
    void objectIDChanged();
    void downloadNameChanged();
    void downloadStatusChanged();
    void downloadTypeChanged();
    void statusTextChanged();
    void runningChanged();
    void queuedChanged();
    void retryPossibleChanged();
    void pausedChanged();
    void sourceChanged();
    void destinationChanged();
    void progressChanged();
    void sizeFromChanged();
    void sizeToChanged();
    void timeLeftChanged();
    void speedChanged();
    void maxSpeedChanged();
    void started();
    void finished();
    void cancelled();
    void retryClicked();

private:
    const QString m_objectID;
    QString m_downloadName;
    StatusCodes::Value m_downloadStatus = StatusCodes::Null;
    DownloadType::Value m_downloadType = DownloadType::SoftDownload;
    QString m_statusText;
    bool m_queued = true;
    bool m_running = false;
    bool m_retryPossible = true;
    bool m_paused = false;
    QString m_source;
    QString m_destination;
    double m_progress = 0.0;
    QString m_sizeFrom;
    QString m_sizeTo;
    int m_timeLeft = 0;
    int m_speed = 0;
    int m_maxSpeed = 0;
    QString m_filePath;
    qint64 m_bytesFrom = 0;
    qint64 m_bytesTo = 0;
    QStringList m_fileList;
    QPointer<QObject> m_product;
    QPointer<QObject> m_component;
};
