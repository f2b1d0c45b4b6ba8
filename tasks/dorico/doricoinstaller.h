#pragma once

#include "tasks/downloadwrapper.h"

#include <QPointer>
#include <QStringList>

class APIXQJ;
class FileDownload;

// Installs the Dorico resources of a list of endpoint configuration ids: downloads the
// maker's resources archive into the download cache (once per run), unpacks it and copies
// each id's files and the common library additions into every Dorico version folder,
// recording each written file in the install log. Owned and run by the Dorico model; it
// never enters the task list. finished follows every copy pass, cancelled a failed download
// or an archive that could not be unpacked.
class DoricoInstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    explicit DoricoInstaller(APIXQJ *api, QObject *parent = nullptr);
    ~DoricoInstaller() override;

    // While the archive downloads, the ids are added to the list; otherwise they replace it.
    void setResourceList(const QStringList &ids);
    QStringList resourceList() const { return m_resourceList; }

    // The unpacked archive and the archive in the download cache.
    static QString resourcesFolder();
    static QString archivePath();
    // Where the archive is fetched from (public-files host + "/publicfiles/oa/XQJ_Dorico_Resources.zip").
    static QString archiveUrl();

    void start() override;

public slots:
    // The copy pass over the unpacked archive.
    void updateResources();

private:
    void onArchiveFinished();
    void onArchiveCancelled();

    APIXQJ *m_api = nullptr;
    QStringList m_resourceList;
    QPointer<FileDownload> m_download;
};
