#pragma once

#include "tasks/downloadwrapper.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class APIXQJ;
class FileDownload;

// Downloads the files of one library component over BitTorrent: fetches the ".xqjdownload"
// metainfo file with a FileDownload, chooses the files (see planTorrentFiles), adds the torrent
// to the account client's session and polls its status once a second until every wanted
// file is complete; the session's events (finished, state changed, failed, removed) are read
// when they happen, so the end is not left to the next poll. libtorrent stays inside the .cpp
// file.
class TorrentDownload : public DownloadWrapper
{
    Q_OBJECT
    Q_PROPERTY(QString seederCount READ seederCount NOTIFY seederCountChanged)

public:
    explicit TorrentDownload(APIXQJ *api, QObject *parent = nullptr);
    ~TorrentDownload() override;

    QString seederCount() const { return m_seederCount; }
    void setPackageInfoOnly(bool only) { m_packageInfoOnly = only; }
    bool packageInfoOnly() const { return m_packageInfoOnly; }
    QString metainfoUrl() const { return m_metainfoUrl; }
    // "connected / max(connected, known)".
    static QString seederText(int connected, int known);

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    // Leaves the torrent's files (the ".__tmp" files and the part file) where they are: the
    // next download of the component checks them and fetches only what is missing.
    void interrupt() override;

Q_SIGNALS:
    void seederCountChanged();

public Q_SLOTS:
    void updateStatus();
    void downloadTorrentFile();

private:
    struct Torrent;

    void onTorrentChanged(const QByteArray &infoHash);
    // polled: called by the poll timer, not for an alert.
    void readStatus(bool polled);

    void setSeederCount(const QString &text);
    void failStart(const QString &message);
    void endFetch();
    // stop() and interrupt(): deletes the downloaded files unless keepFiles.
    void end(bool keepFiles);
    void applySpeedLimit();
    // While no peer is connected, tries the known peers and the tracker again.
    void keepPeersConnected(int connectedPeers, bool polled);
    bool ownsMetainfo() const;

    QPointer<APIXQJ> m_api; // outlives the task; guarded all the same
    std::unique_ptr<Torrent> m_torrent;
    QTimer m_pollTimer;
    QString m_seederCount;
    bool m_packageInfoOnly = false;
    QString m_metainfoUrl;
    // The local metainfo file this task fetched itself (a dropped one is the user's).
    QString m_fetchedMetainfo;
    // The folder the torrent's own folder is made in; destination names the torrent's folder
    // once it runs.
    QString m_givenDestination;
    QPointer<FileDownload> m_fetch;
    bool m_stopped = false;
};
