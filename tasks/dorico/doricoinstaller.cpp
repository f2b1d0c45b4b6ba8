#include "tasks/dorico/doricoinstaller.h"

#include "account/servicesettings.h"
#include "base/archivehelpers.h"
#include "base/constants.h"
#include "platform/fileoperations.h"
#include "tasks/transfers/filedownload.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <spdlog/spdlog.h>

namespace {

const QString kCommonFolder = QStringLiteral("xqj-dorico-common-resources");

// Every regular file below folder (links left out), with its path relative to folder.
QList<QPair<QString, QString>> filesBelow(const QString &folder)
{
    QList<QPair<QString, QString>> files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append({path, base.relativeFilePath(path)});
    }
    return files;
}

// Copies source over target through a temporary file beside it: a copy that fails leaves the
// old target as it was.
bool replaceFile(const QString &source, const QString &target)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    const QString temporary = target + QStringLiteral(".orvpart");
    QFile::remove(temporary);
    if (!platform::copyFileContents(source, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    if (!platform::renameReplacing(temporary, target)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

DoricoInstaller::DoricoInstaller(APIXQJ *api, QObject *parent)
    : DownloadWrapper(parent)
    , m_api(api)
{
    setStatusText(tr("Install pending..."));
    setDownloadType(DownloadType::DoricoInstall);
}

DoricoInstaller::~DoricoInstaller() = default;

QString DoricoInstaller::resourcesFolder()
{
    return downloadCachePath() + QStringLiteral("XQJ_Dorico_Resources");
}

QString DoricoInstaller::archivePath()
{
    return downloadCachePath() + QStringLiteral("XQJ_Dorico_Resources.zip");
}

QString DoricoInstaller::archiveUrl()
{
    return ServiceSettings::publicFilesHost() + QStringLiteral("/publicfiles/oa/XQJ_Dorico_Resources.zip");
}

void DoricoInstaller::setResourceList(const QStringList &ids)
{
    if (running())
        m_resourceList.append(ids);
    else
        m_resourceList = ids;
}

void DoricoInstaller::start()
{
    if (running())
        return;
    if (QFileInfo(resourcesFolder()).isDir()) {
        updateResources();
        return;
    }
    setRunning(true);
    auto *download = new FileDownload(m_api, this);
    download->setDestination(downloadCachePath());
    download->setSource(archiveUrl());
    download->setFileName(QStringLiteral("XQJ_Dorico_Resources.zip"));
    download->setUseToken(false);
    connect(download, &DownloadWrapper::finished, this, &DoricoInstaller::onArchiveFinished, Qt::QueuedConnection);
    connect(download, &DownloadWrapper::cancelled, this, &DoricoInstaller::onArchiveCancelled, Qt::QueuedConnection);
    m_download = download;
    download->start();
}

void DoricoInstaller::onArchiveFinished()
{
    const QString archive = m_download ? m_download->filePath() : archivePath();
    if (m_download)
        m_download->deleteLater();
    // Unpacked into a fresh folder of its own: whatever else the archive holds cannot reach the
    // other files of the download cache. Only its resources folder is then moved into place.
    QDir().mkpath(downloadCachePath());
    const QTemporaryDir unpacked(downloadCachePath() + QStringLiteral("XQJ_Dorico_Resources.unpack-XXXXXX"));
    const QString unpackedResources = unpacked.path() + QStringLiteral("/XQJ_Dorico_Resources");
    bool placed = unpacked.isValid() && extractZip(archive, unpacked.path());
    placed = placed && QFileInfo(unpackedResources).isDir() && !QFileInfo(unpackedResources).isSymLink();
    if (placed) {
        QDir(resourcesFolder()).removeRecursively();
        placed = QDir().rename(unpackedResources, resourcesFolder());
    }
    if (!placed) {
        // A half-unpacked folder would pass for the resources from now on: it goes, with the
        // archive, and the next start downloads again.
        spdlog::error("Could not unzip dorico resource file");
        QDir(resourcesFolder()).removeRecursively();
        QFile::remove(archive);
        setRunning(false);
        emit cancelled();
        return;
    }
    setRunning(false);
    updateResources();
}

void DoricoInstaller::onArchiveCancelled()
{
    if (m_download)
        m_download->deleteLater();
    setRunning(false);
    emit cancelled();
}

void DoricoInstaller::updateResources()
{
    const QString root = resourcesFolder();
    QSet<QString> folders;
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        folders.insert(name);

    QStringList ids;
    for (const QString &id : std::as_const(m_resourceList)) {
        if (!ids.contains(id))
            ids.append(id);
    }
    // An id nearer the front wins where two endpoint folders provide the same file. Only
    // targets that were written go to the install log: the log drives later deletions, and a
    // failed copy leaves the file that was there before (Dorico's or the user's) in place.
    QStringList written;
    QSet<QString> writtenSet;
    const auto copy = [&](const QString &source, const QString &target) {
        if (writtenSet.contains(target))
            return;
        if (!replaceFile(source, target)) {
            spdlog::warn("Could not copy the dorico resource {}", target.toStdString());
            return;
        }
        writtenSet.insert(target);
        written.append(target);
    };
    const QStringList versions = doricoVersionNames();
    for (const QString &id : std::as_const(ids)) {
        if (id == kCommonFolder || !folders.contains(id))
            continue;
        for (const auto &[source, relative] : filesBelow(root + QLatin1Char('/') + id)) {
            for (const QString &version : versions)
                copy(source, steinbergAppDataPath() + version + QLatin1Char('/') + relative);
        }
    }
    // The common library additions, flat, once per pass.
    if (!ids.isEmpty() && folders.contains(kCommonFolder)) {
        for (const auto &[source, relative] : filesBelow(root + QLatin1Char('/') + kCommonFolder)) {
            const QString name = QFileInfo(source).fileName();
            for (const QString &version : versions)
                copy(source, steinbergAppDataPath() + version + QStringLiteral("/DefaultLibraryAdditions/") + name);
        }
    }

    if (!written.isEmpty()) {
        QFile log(doricoInstallLogPath());
        QDir().mkpath(QFileInfo(log).absolutePath());
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&log);
            for (const QString &path : std::as_const(written))
                out << path << '\n';
        } else {
            spdlog::error("Could not write the dorico install log: {}", log.errorString().toStdString());
        }
    }
    emit finished();
}
