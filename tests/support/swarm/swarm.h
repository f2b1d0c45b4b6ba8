#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

#include "tests/support/swarm/transmissionseeder.h"

namespace libtorrent {
struct session;
}

namespace swarm {

// One file of generated content: its path inside the torrent ("Lib/Data/a.zcw") and size.
struct ContentFile
{
    QString path;
    qint64 size = 0;
};

// A BitTorrent swarm on loopback: opentracker (Debian's, whitelist mode) on a fresh port and one
// seeder of generated content from a v1-only torrent: our seeder program, or a foreign one
// (transmission-daemon). Every wait is bounded; the destructor ends the processes.
class Swarm
{
public:
    enum class SeederKind { Ours, Transmission };

    // workDir: a folder of its own (content, torrent, tracker folder).
    explicit Swarm(const QString &workDir);
    ~Swarm();
    Swarm(const Swarm &) = delete;
    Swarm &operator=(const Swarm &) = delete;

    // Writes the content below seedDir()/name and the torrent; false with error() on failure.
    bool makeTorrent(const QString &name, const QList<ContentFile> &files, int pieceSize = 0);
    // The torrent of content already written below seedDir()/name (every file there).
    bool makeTorrentOfContent(const QString &name, int pieceSize = 0);
    // Starts the tracker with the torrent whitelisted, then the seeder; true once the seeder has
    // had its first tracker answer (within timeoutMs).
    bool start(int timeoutMs = 20000, SeederKind kind = SeederKind::Ours);
    // How a transmission seeder is set up; read by start().
    TransmissionSeeder::Options &transmissionOptions() { return transmissionOptions_; }
    // Ends the seeder. kill: at once (SIGKILL), so the tracker goes on listing it; otherwise a
    // clean stop.
    void stopSeeder(bool kill);
    // Starts the seeder again on the same port; true once it has had a tracker answer.
    bool restartSeeder(int timeoutMs = 20000);
    // Whether the seeder of this kind can run here.
    static bool seederAvailable(SeederKind kind);

    QString torrentFile() const { return torrentFile_; }
    QString seedDir() const { return seedDir_; }
    QString infoHash() const { return infoHash_; } // 40 hex digits
    QString error() const { return error_; }
    quint16 trackerPort() const { return trackerPort_; }
    quint16 seederPort() const { return seederPort_; }

    // SHA-256 (hex) of a file of the content, by its path inside the torrent.
    QString seedHash(const QString &path) const;
    static QString fileHash(const QString &absolutePath);

    // A port nobody listens on right now.
    static quint16 freePort();
    // Settings of a downloading session for the loopback swarm: listens on `address` (a loopback
    // address) at a fresh port and connects from it, no DHT, local discovery, UPnP or NAT-PMP; the
    // transports stay as the session has them. Returns the port. Peers that tell peers apart by
    // address (transmission takes every later peer from an address for the seed it saw there and
    // turns it away) need one address per downloader.
    static quint16 configureDownloader(libtorrent::session &session,
                                       const QString &address = QStringLiteral("127.0.0.1"));
    // Writes deterministic content to a file (different per seed).
    static bool writeContent(const QString &path, qint64 size, quint32 seed);

private:
    bool startSeeder(int timeoutMs);
    bool writeTorrent(const QString &name, const QList<ContentFile> &files, int pieceSize);

    QString workDir_;
    QString seedDir_;
    QString torrentFile_;
    QString infoHash_;
    QString error_;
    quint16 trackerPort_ = 0;
    quint16 seederPort_ = 0;
    std::unique_ptr<QProcess> tracker_;
    std::unique_ptr<QProcess> seeder_;
    SeederKind kind_ = SeederKind::Ours;
    TransmissionSeeder::Options transmissionOptions_;
    std::unique_ptr<TransmissionSeeder> transmission_;
};

} // namespace swarm
