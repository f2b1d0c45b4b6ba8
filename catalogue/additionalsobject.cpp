/*
 * Turns one JSON entry of the download service into a record for display and keeps the local log
 * of downloaded versions. fill() sets the fields and picks the badge by comparing the served
 * version with the logged one. Starting a download hands address, file name and folder to the
 * record's task; when that ends, one callback writes the version to the log and the other clears
 * the progress. The task comes from a factory shared by all records, which has to be registered
 * before they are built because the constructor asks for it once.
 */
#include "catalogue/additionalsobject.h"

#include "base/constants.h"
#include "base/texthelpers.h"
#include "catalogue/additionaltask.h"
#include "catalogue/inputchecks.h"
#include "catalogue/installedstate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace {

// A static inside the function is built on first use, so a factory can be registered even while
// other static objects are still being set up.
AdditionalsObject::DownloadFactory &downloadFactory()
{
    static AdditionalsObject::DownloadFactory factory;
    return factory;
}

const QString kNewBadge = QStringLiteral("<strong style=\"color: #FF783B\">NEW</strong> ");
const QString kUpdateBadge = QStringLiteral("<strong style=\"color: #FF783B\">UPDATE</strong> ");

} // namespace

// ok is lowered first, so every early return reports failure. A log holding an empty object
// returns the same value with ok true, which is why callers test ok and not the result.
QJsonObject readAdditionalsVersionLog(bool *ok)
{
    if (ok)
        *ok = false;
    QFile file(additionalsInstallLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    if (ok)
        *ok = true;
    return document.object();
}

// With no factory, or one that returns null, the record can still be shown, but
// startAdditionalDownload does nothing.
AdditionalsObject::AdditionalsObject(const QJsonObject &json, APIXQJ *api, QObject *parent)
    : QObject(parent)
{
    fill(json);
    if (!downloadFactory())
        return;
    if (AdditionalTask *task = downloadFactory()(api, this))
        m_additionalDownload = task->taskObject();
}

// The guarded pointer turns null when its object is deleted, so a task destroyed elsewhere gives
// null here and not a dangling pointer.
AdditionalTask *AdditionalsObject::task() const
{
    return qobject_cast<AdditionalTask *>(m_additionalDownload.data());
}

void AdditionalsObject::setDownloadFactory(DownloadFactory factory)
{
    downloadFactory() = std::move(factory);
}

// A running task keeps its progress. The badge is worked out anew, so it follows both the new
// reply and the current log.
void AdditionalsObject::update(const QJsonObject &json)
{
    resetDownloadState();
    fill(json);
}

void AdditionalsObject::fill(const QJsonObject &json)
{
    m_additionalId = json.value(QLatin1String("id")).toInt();
    m_priority = json.value(QLatin1String("priority")).toInt();
    m_version = json.value(QLatin1String("version")).toInt();
    // Looks up m_additionalId, so the id has to be set before this call.
    const int downloaded = getDownloadedVersion();

    // A date that does not parse leaves the shown date empty and rules out the NEW badge.
    const QDateTime changed = QDateTime::fromString(json.value(QLatin1String("changeDate")).toString(), Qt::ISODate);
    m_changeDate = changed.toString(QStringLiteral("yyyy-MM-dd"));

    // The display name is plain text from the service: escaped before it goes into rich text.
    const QString displayName = json.value(QLatin1String("displayName")).toString().toHtmlEscaped();
    // -1 means never downloaded. A logged 2 against a served 3 gets the UPDATE badge; a logged 3,
    // or none, gets NEW if the entry changed within the last two months. One fixed change date is
    // excluded from NEW.
    if (downloaded == -1 || downloaded >= m_version) {
        const bool recent = changed.isValid() && changed > catalogue::currentUtc().addMonths(-2);
        m_name = recent && m_changeDate != QLatin1String("2026-08-25") ? kNewBadge + displayName : displayName;
    } else {
        m_name = kUpdateBadge + displayName;
    }

    m_description = json.value(QLatin1String("description")).toString();
    m_productLine = json.value(QLatin1String("category")).toString();
    // Read as a double because toInt() gives 0 for a number beyond the int range, such as the
    // 3221225472 bytes of a 3 GiB file.
    m_fileSize = formatDataSize(qint64(json.value(QLatin1String("fileSize")).toDouble()));
    const QString versionString = json.value(QLatin1String("versionString")).toString();
    if (!versionString.isEmpty())
        m_versionString = QStringLiteral("v") + versionString;

    // Sent after all the displayed fields are set, so a slot that reads another property already
    // sees the new entry. They are sent even for unchanged values.
    emit additionalIdChanged();
    emit priorityChanged();
    emit changeDateChanged();
    emit nameChanged();
    emit descriptionChanged();
    emit productLineChanged();
    emit fileSizeChanged();
    emit versionStringChanged();

    m_downloadUrl = json.value(QLatin1String("downloadUrl")).toString();
    // The name becomes a file in the download folder: only a plain file name is taken.
    const QString fileName = json.value(QLatin1String("fileName")).toString();
    // A refused name leaves m_fileName empty, and startAdditionalDownload then does not start.
    if (catalogue::isPlainFileName(fileName)) {
        m_fileName = fileName;
    } else {
        m_fileName.clear();
        spdlog::warn("Additional download {} has an unusable file name", m_additionalId);
    }
}

void AdditionalsObject::setPriority(int value)
{
    if (m_priority != value) {
        m_priority = value;
        emit priorityChanged();
    }
}

void AdditionalsObject::setChangeDate(const QString &value)
{
    if (m_changeDate != value) {
        m_changeDate = value;
        emit changeDateChanged();
    }
}

void AdditionalsObject::setName(const QString &value)
{
    if (m_name != value) {
        m_name = value;
        emit nameChanged();
    }
}

void AdditionalsObject::setDescription(const QString &value)
{
    if (m_description != value) {
        m_description = value;
        emit descriptionChanged();
    }
}

void AdditionalsObject::setProductLine(const QString &value)
{
    if (m_productLine != value) {
        m_productLine = value;
        emit productLineChanged();
    }
}

void AdditionalsObject::setFileSize(const QString &value)
{
    if (m_fileSize != value) {
        m_fileSize = value;
        emit fileSizeChanged();
    }
}

void AdditionalsObject::setVersionString(const QString &value)
{
    if (m_versionString != value) {
        m_versionString = value;
        emit versionStringChanged();
    }
}

// The former task is neither stopped nor deleted. m_watchedTask still names it, so the next start
// also watches the new one.
void AdditionalsObject::setAdditionalDownload(QObject *value)
{
    if (m_additionalDownload != value) {
        m_additionalDownload = value;
        emit additionalDownloadChanged();
    }
}

void AdditionalsObject::resetDownloadState()
{
    AdditionalTask *task = this->task();
    if (!task || task->isRunning())
        return;
    task->clearProgress();
}

void AdditionalsObject::startAdditionalDownload()
{
    AdditionalTask *task = this->task();
    if (!task || m_fileName.isEmpty())
        return;
    QString destination = QSettings().value(QStringLiteral("Paths/downloadLocation")).toString();
    if (destination.isEmpty())
        destination = defaultDownloadLocation().toLocalFile();
    task->startFile(m_downloadUrl, m_fileName, destination);
    // The callbacks are attached once per task; a repeated start would otherwise add another pair
    // and save the version several times.
    if (m_watchedTask == m_additionalDownload)
        return;
    m_watchedTask = m_additionalDownload;
    task->watchEnd(
        this, [this] { saveDownloadedVersion(); }, [this] { resetDownloadState(); });
}

void AdditionalsObject::saveDownloadedVersion()
{
    if (m_version == -1)
        return;
    const QString path = additionalsInstallLogPath();
    // The lock file lies in the same folder as the log, so the folder must exist before the lock
    // is tried.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Held until the function returns, covering both the read and the write: two instances saving
    // at once would otherwise lose one entry. After five seconds without the lock the version is
    // not recorded.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(5000)) {
        spdlog::error("Additionals version log is locked by another instance");
        return;
    }
    QJsonObject log;
    // A missing log is normal before the first download and starts out empty; only one that exists
    // but cannot be read stops the save.
    if (QFile::exists(path)) {
        bool ok = false;
        log = readAdditionalsVersionLog(&ok);
        if (!ok) {
            // Rewriting it would forget every other download's version.
            spdlog::error("Additionals version log cannot be read, left unchanged");
            return;
        }
    }
    // Id 42 at version 3 is stored as "42": 3, replacing an older entry for that id.
    log.insert(QString::number(m_additionalId), m_version);
    // The new content replaces the log only at commit(). Readers take no lock, so this keeps them
    // from seeing a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(log).toJson(QJsonDocument::Indented));
    if (!file.commit())
        spdlog::error("Could not write the additionals version log: {}", file.errorString().toStdString());
}

// Reads the file on each call, so versions saved by another instance count too. A missing log, a
// missing entry and a value that is no integer all give -1.
int AdditionalsObject::getDownloadedVersion()
{
    bool ok = false;
    const QJsonObject log = readAdditionalsVersionLog(&ok);
    if (!ok)
        return -1;
    const QJsonValue value = log.value(QString::number(m_additionalId));
    return value.isUndefined() ? -1 : value.toInt(-1);
}
