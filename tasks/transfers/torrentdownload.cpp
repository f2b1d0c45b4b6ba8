#include "tasks/transfers/torrentdownload.h"

#include "account/apixqj.h"
#include "account/torrentevents.h"
#include "account/torrentsession.h"
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/transfers/torrentfileplan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <sstream>

namespace lt = libtorrent;

namespace {

// Polls without a connected peer before the known peers are tried again, and between tries.
constexpr int kIdlePollsBeforeRetry = 2;
constexpr int kIdlePollsBetweenRetries = 3;
// Announces while no peer is connected: after the first, at growing intervals up to this.
constexpr int kMaxAnnounceIntervalS = 60;
constexpr std::size_t kMaxKnownPeers = 16;
constexpr int kPollMs = 1000;
// After a finished torrent was removed: first look for it gone after this, then at doubling
// intervals up to the poll's.
constexpr int kLeaveCheckMs = 10;

} // namespace

struct TorrentDownload::Torrent
{
    lt::torrent_handle handle;
    // The save path as added (the parent of `destination` afterwards): libtorrent keeps the
    // pieces it shares with skipped files in ".<info-hash>.parts" there.
    std::string savePath;
    std::vector<std::string> infoHashes; // hex, v1 and v2 where present
    // Peers this torrent had a connection to (by their listening address), newest last.
    std::vector<lt::tcp::endpoint> knownPeers;
    int idlePolls = 0;
    int retries = 0;
    // Finished and removed: libtorrent is closing its files; the task ends once it is gone.
    bool leaving = false;
    QElapsedTimer lastAnnounce;
    int announceIntervalS = 0;

    bool valid() const { return handle.is_valid(); }
    bool knows(const QByteArray &infoHash) const
    {
        return std::find(infoHashes.begin(), infoHashes.end(), infoHash.toStdString()) != infoHashes.end();
    }

    void rememberPeers()
    {
        std::vector<lt::peer_info> peers;
        handle.get_peer_info(peers);
        for (const lt::peer_info &peer : peers) {
            // Only our own connections name the peer's listening port.
            if (!(peer.flags & lt::peer_info::local_connection))
                continue;
            const auto known = std::find(knownPeers.begin(), knownPeers.end(), peer.ip);
            if (known != knownPeers.end())
                knownPeers.erase(known);
            knownPeers.push_back(peer.ip);
        }
        if (knownPeers.size() > kMaxKnownPeers)
            knownPeers.erase(knownPeers.begin(), knownPeers.end() - kMaxKnownPeers);
    }

    // libtorrent waits a minute and more before it tries a peer again that went away or was
    // disconnected by a pause, and gives up on it after a few failures: forget that history and
    // try the known peers now; ask the tracker again (at growing intervals while none answers).
    void reconnect(bool announceNow)
    {
        handle.clear_peers();
        for (const lt::tcp::endpoint &peer : knownPeers)
            handle.connect_peer(peer);
        if (announceNow || !lastAnnounce.isValid() || lastAnnounce.elapsed() >= qint64(announceIntervalS) * 1000) {
            handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
            lastAnnounce.start();
            announceIntervalS = announceNow ? 5 : std::min(kMaxAnnounceIntervalS, std::max(5, announceIntervalS * 2));
        }
    }

    // libtorrent deletes the part file itself when a torrent is removed with delete_partfile,
    // once it is done with the storage; this catches what is left when the task ends.
    void removePartFile() const
    {
        if (savePath.empty())
            return;
        for (const std::string &hash : infoHashes)
            QFile::remove(QString::fromStdString(savePath) + QStringLiteral("/.") + QString::fromStdString(hash)
                          + QStringLiteral(".parts"));
    }
};

TorrentDownload::TorrentDownload(APIXQJ *api, QObject *parent)
    : DownloadWrapper(parent)
    , m_api(api)
    , m_torrent(std::make_unique<Torrent>())
{
    setStatusText(tr("Download pending..."));
    setDownloadType(DownloadType::LibDownload);
    m_seederCount = seederText(0, 0);
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &TorrentDownload::updateStatus, Qt::QueuedConnection);
    connect(this, &DownloadWrapper::maxSpeedChanged, this, &TorrentDownload::applySpeedLimit);
}

TorrentDownload::~TorrentDownload()
{
    m_pollTimer.stop();
    if (m_fetch) {
        m_fetch->disconnect(this);
        delete m_fetch;
    }
    // Only a valid handle has a session to leave; none is made for it.
    if (m_api && m_torrent->valid())
        m_api->torrentSession()->remove_torrent(m_torrent->handle, lt::session::delete_partfile);
    m_torrent->removePartFile();
    if (ownsMetainfo() && QFile::exists(source())) {
        if (product() && product()->isBetaProduct())
            QFile::moveToTrash(source());
        else
            QFile::remove(source());
    }
}

QString TorrentDownload::seederText(int connected, int known)
{
    return QString::number(connected) + QStringLiteral(" / ") + QString::number(std::max(connected, known));
}

void TorrentDownload::setSeederCount(const QString &text)
{
    m_seederCount = text;
    Q_EMIT seederCountChanged();
}

// Only a metainfo file the task fetched itself is deleted (or put in the trash) when it ends
// or goes: a dropped or opened one may be the user's own file.
bool TorrentDownload::ownsMetainfo() const
{
    return !m_fetchedMetainfo.isEmpty() && source() == m_fetchedMetainfo;
}

void TorrentDownload::applySpeedLimit()
{
    if (m_torrent->valid())
        m_torrent->handle.set_download_limit(std::max(0, maxSpeed()));
}

// ---------------------------------------------------------------------------------------------
// Metainfo file

void TorrentDownload::downloadTorrentFile()
{
    m_stopped = false;
    auto *fetch = new FileDownload(m_api, this);
    m_fetch = fetch;
    fetch->setDestination(downloadCachePath());
    fetch->setSource(source());
    fetch->setUseToken(true);
    fetch->setFileName((component() ? component()->compID() : objectID()) + QStringLiteral(".xqjdownload"));
    connect(
        fetch, &DownloadWrapper::finished, this,
        [this, fetch] {
            fetch->deleteLater();
            if (fetch != m_fetch || m_stopped)
                return;
            m_fetch = nullptr;
            m_metainfoUrl = source();
            m_fetchedMetainfo = fetch->filePath();
            setSource(m_fetchedMetainfo);
            start();
        },
        Qt::QueuedConnection);
    connect(
        fetch, &DownloadWrapper::cancelled, this,
        [this, fetch] {
            fetch->deleteLater();
            if (fetch != m_fetch || m_stopped)
                return;
            m_fetch = nullptr;
            // A failure, not a cancel (a stop never gets here): the row says why, as the
            // metainfo download put it ("Error: " and the server's or the file's reason).
            spdlog::error("Library download error: Could not download xqjdownload file: {}",
                          fetch->statusText().toStdString());
            setStatusText(fetch->statusText().isEmpty() ? tr("Error: Could not download the metainfo file")
                                                        : fetch->statusText());
            setDownloadStatus(StatusCodes::Cancelled);
            setRunning(false);
            Q_EMIT cancelled();
        },
        Qt::QueuedConnection);
    fetch->start();
    setRunning(true);
}

void TorrentDownload::endFetch()
{
    FileDownload *fetch = m_fetch;
    m_fetch = nullptr;
    if (!fetch)
        return;
    fetch->disconnect(this);
    if (fetch->running())
        fetch->stop();
    fetch->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Start

void TorrentDownload::failStart(const QString &message)
{
    spdlog::error("Library download error: {}", message.toStdString());
    setStatusText(tr("Error: ") + message);
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    Q_EMIT cancelled();
}

void TorrentDownload::start()
{
    m_stopped = false;
    // A retry saves into the folder the task was given, not into the torrent's folder below it.
    if (m_givenDestination.isNull())
        m_givenDestination = destination();
    // The metainfo file this task fetched goes from the cache when the task ends: a retry
    // fetches it again.
    if (ownsMetainfo() && !m_metainfoUrl.isEmpty() && !QFileInfo::exists(source()))
        setSource(m_metainfoUrl);
    if (!source().endsWith(QLatin1String(".xqjdownload"))) {
        downloadTorrentFile();
        return;
    }
    lt::session *session = m_api ? m_api->torrentSession() : nullptr;
    if (!session) {
        failStart(tr("No BitTorrent session"));
        return;
    }

    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(std::string(source().toUtf8().constData()), ec);
    if (ec) {
        failStart(QString::fromStdString(ec.message()));
        return;
    }

    const lt::file_storage &files = info->files();
    QStringList paths;
    paths.reserve(files.num_files());
    for (const lt::file_index_t index : files.file_range())
        paths.append(QString::fromStdString(files.file_path(index)));
    const TorrentFilePlan plan = planTorrentFiles(paths, fileList(), m_packageInfoOnly, product() != nullptr);

    lt::add_torrent_params params;
    params.save_path = m_givenDestination.toUtf8().toStdString();
    params.ti = info;
    // Two tasks must never share one torrent: a second add of the same torrent fails.
    params.flags |= lt::torrent_flags::duplicate_is_error;
    // Runs at once rather than at the session's next queue pass, up to a second later; it
    // stays in the queue, which may still pause it.
    params.flags &= ~lt::torrent_flags::paused;
    params.file_priorities.reserve(std::size_t(plan.priorities.size()));
    for (const int priority : plan.priorities)
        params.file_priorities.push_back(lt::download_priority_t(std::uint8_t(priority)));
    for (int i = 0; i < plan.storedPaths.size(); ++i) {
        if (!plan.storedPaths.at(i).isEmpty())
            params.renamed_files[lt::file_index_t(i)] = plan.storedPaths.at(i).toStdString();
    }

    const std::string savePath = params.save_path;
    lt::torrent_handle handle = session->add_torrent(std::move(params), ec);
    if (ec) {
        failStart(QString::fromStdString(ec.message()));
        return;
    }
    m_torrent->handle = handle;
    m_torrent->savePath = savePath;
    m_torrent->infoHashes.clear();
    info->info_hashes().for_each([this](const lt::sha1_hash &hash, lt::protocol_version) {
        std::ostringstream hex;
        hex << hash;
        m_torrent->infoHashes.push_back(hex.str());
    });
    m_torrent->knownPeers.clear();
    m_torrent->idlePolls = 0;
    m_torrent->leaving = false;
    handle.set_download_limit(std::max(0, maxSpeed()));
    // The end, a state change or an error is seen when it happens, not at the next poll.
    if (TorrentEvents *events = m_api->parts().torrent.events())
        connect(events, &TorrentEvents::torrentChanged, this, &TorrentDownload::onTorrentChanged, Qt::UniqueConnection);
    setDestination(joinPath(m_givenDestination, QString::fromStdString(info->name())));

    m_pollTimer.start(kPollMs);
    setStatusText(tr("Downloading..."));
    setRunning(true);
    Q_EMIT started();
}

// ---------------------------------------------------------------------------------------------
// Poll

void TorrentDownload::onTorrentChanged(const QByteArray &infoHash)
{
    // Only while this run has its torrent in the session: a late alert of an earlier run's
    // torrent (removed after a failure) must not end a retry that is still fetching its
    // metainfo, as if that torrent had finished.
    if (!running() || paused() || (!m_torrent->valid() && !m_torrent->leaving) || !m_torrent->knows(infoHash))
        return;
    readStatus(false);
}

void TorrentDownload::updateStatus()
{
    readStatus(true);
}

void TorrentDownload::readStatus(bool polled)
{
    if (!running())
        return;
    lt::session *session = m_api ? m_api->torrentSession() : nullptr;
    if (m_torrent->leaving) {
        if (m_torrent->valid()) {
            m_pollTimer.start(std::min(kPollMs, m_pollTimer.interval() * 2));
            return;
        }
    } else if (m_torrent->valid()) {
        const lt::torrent_status st = m_torrent->handle.status();
        if (!st.handle.is_valid()) {
            // Left the session between the two calls; the next poll ends the task.
        } else if (st.errc) {
            // A storage or torrent error (a full disk, a folder that cannot be written) ends the
            // task; the files stay so a retry can check and continue them.
            const QString message = QString::fromStdString(st.errc.message());
            spdlog::error("Library download error: {}", message.toStdString());
            m_pollTimer.stop();
            if (session)
                session->remove_torrent(m_torrent->handle, lt::session::delete_partfile);
            m_torrent->handle = lt::torrent_handle();
            m_torrent->removePartFile();
            setStatusText(QStringLiteral("Error: ") + message);
            setSpeed(0);
            setDownloadStatus(StatusCodes::Cancelled);
            setRunning(false);
            Q_EMIT cancelled();
            return;
        } else {
            const bool checking = st.state == lt::torrent_status::checking_files
                || st.state == lt::torrent_status::checking_resume_data;
            setStatusText(checking ? tr("Verifying...", "Verifying of already downloaded data") : tr("Downloading..."));
            setProgress(double(st.progress));
            setBytesFrom(st.total_wanted_done);
            setBytesTo(st.total_wanted);
            setSpeed(st.download_rate);
            if (speed() > 0)
                setTimeLeft(int((bytesTo() - bytesFrom()) / speed()));
            setSeederCount(seederText(st.num_seeds, st.list_seeds));
            if (st.is_finished && session) {
                // The handle goes invalid once libtorrent has closed the files, which takes
                // milliseconds: look again soon rather than at the next poll.
                session->remove_torrent(m_torrent->handle, lt::session::delete_partfile);
                m_torrent->leaving = true;
                m_pollTimer.start(kLeaveCheckMs);
            } else if (!checking && !st.paused) {
                keepPeersConnected(st.num_peers, polled);
            }
            return;
        }
    }

    // The torrent has left the session complete.
    m_pollTimer.stop();
    m_torrent->removePartFile();
    setProgress(1.0);
    setTimeLeft(0);
    setSpeed(0);
    setSeederCount(seederText(0, 0));
    setStatusText(tr("Finished!", "Download/Installation finished"));
    setDownloadStatus(StatusCodes::Finished);
    const QDir folder(destination());
    const QStringList descriptors = folder.entryList(
        {QStringLiteral("package.info"), QStringLiteral("package.xqjinfo")}, QDir::Files, QDir::Name);
    if (!descriptors.isEmpty())
        setFilePath(folder.absoluteFilePath(descriptors.first()));
    setRunning(false);
    Q_EMIT finished();
}

// ---------------------------------------------------------------------------------------------
// Pause, resume, stop

void TorrentDownload::pause()
{
    // A finished torrent on its way out is not paused: the task would never end.
    if (!m_torrent->valid() || m_torrent->leaving)
        return;
    m_pollTimer.stop();
    m_torrent->handle.unset_flags(lt::torrent_flags::auto_managed);
    m_torrent->handle.pause();
    setSpeed(0);
    setStatusText(tr("Paused..."));
    setPaused(true);
}

void TorrentDownload::keepPeersConnected(int connectedPeers, bool polled)
{
    if (connectedPeers > 0) {
        m_torrent->idlePolls = 0;
        m_torrent->retries = 0;
        m_torrent->announceIntervalS = 0;
        m_torrent->rememberPeers();
        return;
    }
    // Only the polls count: the alerts of a starting torrent come within milliseconds, and a
    // retry then would drop the connections still in their handshake.
    if (!polled)
        return;
    const int idle = ++m_torrent->idlePolls;
    if (idle >= kIdlePollsBeforeRetry && (idle - kIdlePollsBeforeRetry) % kIdlePollsBetweenRetries == 0)
        m_torrent->reconnect(false);
}

void TorrentDownload::resume()
{
    if (!m_torrent->valid() || m_torrent->leaving)
        return;
    m_torrent->handle.set_flags(lt::torrent_flags::auto_managed);
    m_torrent->handle.resume();
    // The peers were dropped by the pause: try them again at once.
    m_torrent->idlePolls = 0;
    m_torrent->reconnect(true);
    m_pollTimer.start(kPollMs);
    setStatusText(tr("Downloading..."));
    setPaused(false);
}

void TorrentDownload::stop()
{
    end(false);
}

void TorrentDownload::interrupt()
{
    end(true);
}

void TorrentDownload::end(bool keepFiles)
{
    m_stopped = true;
    endFetch();
    if (m_api && m_torrent->valid())
        m_api->torrentSession()->remove_torrent(m_torrent->handle,
                                                keepFiles ? lt::remove_flags_t{} : lt::session::delete_files);
    m_torrent->handle = lt::torrent_handle();
    if (keepFiles)
        m_torrent->savePath.clear(); // nor does the destructor remove the part file
    else
        m_torrent->removePartFile();
    if (ownsMetainfo() && QFile::exists(source()))
        QFile::remove(source());
    m_pollTimer.stop();
    setSpeed(0);
    setPaused(false);
    setStatusText(tr("Cancelled!", "Download/Installation cancelled"));
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    if (!m_metainfoUrl.isEmpty())
        setSource(m_metainfoUrl);
    Q_EMIT cancelled();
}
