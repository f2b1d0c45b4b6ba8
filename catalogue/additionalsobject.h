#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class APIXQJ;
class AdditionalTask;

// One additional download: a single file of a category, with its NEW/UPDATE badge and the
// version the user downloaded last (kept in the additionals version log).
class AdditionalsObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int additionalId READ additionalId NOTIFY additionalIdChanged)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY priorityChanged)
    Q_PROPERTY(QString changeDate READ changeDate WRITE setChangeDate NOTIFY changeDateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString productLine READ productLine WRITE setProductLine NOTIFY productLineChanged)
    Q_PROPERTY(QString fileSize READ fileSize WRITE setFileSize NOTIFY fileSizeChanged)
    Q_PROPERTY(QString versionString READ versionString WRITE setVersionString NOTIFY versionStringChanged)
    Q_PROPERTY(QObject *additionalDownload READ additionalDownload WRITE setAdditionalDownload NOTIFY
                   additionalDownloadChanged)

public:
    AdditionalsObject(const QJsonObject &json, APIXQJ *api, QObject *parent = nullptr);

    // The file download task is a service of a layer above the catalogue; it registers how to
    // make one, with parent as its owner.
    using DownloadFactory = std::function<AdditionalTask *(APIXQJ *api, QObject *parent)>;
    static void setDownloadFactory(DownloadFactory factory);

    int additionalId() const { return m_additionalId; }
    int priority() const { return m_priority; }
    void setPriority(int value);
    QString changeDate() const { return m_changeDate; }
    void setChangeDate(const QString &value);
    QString name() const { return m_name; }
    void setName(const QString &value);
    QString description() const { return m_description; }
    void setDescription(const QString &value);
    QString productLine() const { return m_productLine; }
    void setProductLine(const QString &value);
    QString fileSize() const { return m_fileSize; }
    void setFileSize(const QString &value);
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString &value);
    QObject *additionalDownload() const { return m_additionalDownload; }
    void setAdditionalDownload(QObject *value);

    QString downloadUrl() const { return m_downloadUrl; }
    QString fileName() const { return m_fileName; }
    int version() const { return m_version; }

    // Fills the record again from a newer reply.
    void update(const QJsonObject &json);
    Q_INVOKABLE void startAdditionalDownload();

public slots:
    // Sets a task that is not running back to no status and no progress.
    void resetDownloadState();
    void saveDownloadedVersion();
    int getDownloadedVersion();

signals:
    void additionalIdChanged();
    void priorityChanged();
    void changeDateChanged();
    void nameChanged();
    void descriptionChanged();
    void productLineChanged();
    void fileSizeChanged();
    void versionStringChanged();
    void additionalDownloadChanged();

private:
    void fill(const QJsonObject &json);
    // The task behind additionalDownload; null when there is none or it is no such task.
    AdditionalTask *task() const;

    int m_additionalId = -1;
    int m_priority = -1;
    QString m_changeDate;
    QString m_name;
    QString m_description;
    QString m_productLine;
    QString m_fileSize;
    QString m_versionString;
    QPointer<QObject> m_additionalDownload;
    // The task whose end is already watched.
    QPointer<QObject> m_watchedTask;
    QString m_downloadUrl;
    QString m_fileName;
    int m_version = -1;
};

// The additionals version log (additionalsInstallLogPath): additional id as decimal text ->
// downloaded version. ok is false when the file is missing or does not parse.
QJsonObject readAdditionalsVersionLog(bool *ok = nullptr);
