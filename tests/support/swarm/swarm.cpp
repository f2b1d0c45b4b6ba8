/*
 * Generates content and a torrent for it, then runs a tracker and a seeder as child processes and
 * waits until the seeder is announced. The order is fixed: making the torrent sets the tracker
 * port, the info hash and the torrent file, which start() then uses for the whitelist, the
 * tracker's arguments and the seeder. start() also picks the seeder's port and kind, and both stay
 * in members so that a restart brings back the same peer while the tracker runs on. Steps that
 * fail return false and leave a text in error_.
 */
#include "tests/support/swarm/swarm.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>

#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace lt = libtorrent;

namespace swarm {

namespace {

// Ends a child in growing steps: closed input, SIGTERM, then SIGKILL after 3 seconds. A null
// pointer is accepted, and the pointer is null afterwards, so repeated calls do nothing.
void endProcess(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->closeWriteChannel();
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

} // namespace

Swarm::Swarm(const QString &workDir)
    : workDir_(workDir)
    , seedDir_(workDir + QStringLiteral("/seed"))
{
    QDir().mkpath(seedDir_);
}

// Both kinds of seeder end before the tracker they announce to. Resetting transmission_ runs its
// destructor, which stops the daemon cleanly.
Swarm::~Swarm()
{
    transmission_.reset();
    endProcess(seeder_);
    endProcess(tracker_);
}

// Port 0 makes the system choose. The probe closes on return, so the number is free but not
// reserved, and the caller should bind it soon. 0 means that listening failed.
quint16 Swarm::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

quint16 Swarm::configureDownloader(lt::session &session, const QString &address)
{
    const quint16 port = freePort();
    lt::settings_pack pack;
    using sp = lt::settings_pack;
    pack.set_str(sp::listen_interfaces, address.toStdString() + ':' + std::to_string(port));
    // Outgoing connections are bound too. Otherwise the seeder could see a different loopback
    // address from the one the session listens on.
    pack.set_str(sp::outgoing_interfaces, address.toStdString());
    pack.set_bool(sp::enable_dht, false);
    pack.set_bool(sp::enable_lsd, false);
    pack.set_bool(sp::enable_upnp, false);
    pack.set_bool(sp::enable_natpmp, false);
    session.apply_settings(std::move(pack));
    return port;
}

// Fills the file from a xorshift generator, so the same seed and size give the same bytes on
// machines of the same byte order. Missing parent folders are created, an existing file is
// replaced, and size 0 leaves an empty file.
bool Swarm::writeContent(const QString &path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Xorshift stays at zero once it is there; adding 1 keeps seed 0 from starting there.
    quint64 x = 0x9E3779B97F4A7C15ull * (seed + 1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[i] = x;
        }
        // The last block is cut to what remains: a size of 1500000 is written as 1048576 and then
        // 451424 bytes. x carries over between blocks, so the pattern goes on rather than starting
        // again.
        const qint64 n = std::min<qint64>(block.size(), size - done);
        if (file.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    // QFile buffers writes, so a full disk may show only here.
    return file.flush();
}

// Seeds count up from 1 in list order, so files of equal size still differ, and reordering the
// list changes their content. The first failed write ends the call before a torrent is made.
bool Swarm::makeTorrent(const QString &name, const QList<ContentFile> &files, int pieceSize)
{
    quint32 seed = 1;
    for (const ContentFile &f : files) {
        const QString path = name + QLatin1Char('/') + f.path;
        if (!writeContent(seedDir_ + QLatin1Char('/') + path, f.size, seed++)) {
            error_ = QStringLiteral("cannot write ") + path;
            return false;
        }
    }
    return writeTorrent(name, files, pieceSize);
}

bool Swarm::makeTorrentOfContent(const QString &name, int pieceSize)
{
    const QDir root(seedDir_ + QLatin1Char('/') + name);
    QList<ContentFile> files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.append({root.relativeFilePath(info.filePath()), info.size()});
    }
    // Directory order differs between file systems. File order decides how pieces span files and
    // so the info hash; sorting makes both repeatable.
    std::sort(files.begin(), files.end(), [](const ContentFile &a, const ContentFile &b) { return a.path < b.path; });
    return writeTorrent(name, files, pieceSize);
}

// Shared end of both ways to make a torrent. The content must already be on disk, because the
// piece hashes are read from there. Each call picks a new tracker port, so it belongs before
// start(). A pieceSize of 0 leaves the choice to libtorrent.
bool Swarm::writeTorrent(const QString &name, const QList<ContentFile> &files, int pieceSize)
{
    lt::file_storage storage;
    for (const ContentFile &f : files)
        storage.add_file(QString(name + QLatin1Char('/') + f.path).toStdString(), f.size);
    lt::create_torrent torrent(storage, pieceSize, lt::create_torrent::v1_only);
    // The port is chosen now because the announce URL is part of the torrent; start() has to run
    // the tracker on this same port.
    trackerPort_ = freePort();
    torrent.add_tracker("http://127.0.0.1:" + std::to_string(trackerPort_) + "/announce");
    lt::error_code ec;
    // Stored paths begin with the torrent's name, so the base folder is seedDir_ and not the
    // folder of that name inside it.
    lt::set_piece_hashes(torrent, seedDir_.toStdString(), ec);
    if (ec) {
        error_ = QString::fromStdString(ec.message());
        return false;
    }
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    torrentFile_ = workDir_ + QLatin1Char('/') + name + QStringLiteral(".torrent");
    QFile out(torrentFile_);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        error_ = QStringLiteral("cannot write the torrent");
        return false;
    }
    // Closing writes out the buffer, so that the parser below reads a complete file.
    out.close();
    lt::torrent_info info(torrentFile_.toStdString(), ec);
    if (ec) {
        error_ = QString::fromStdString(ec.message());
        return false;
    }
    std::ostringstream hex;
    hex << info.info_hashes().v1;
    infoHash_ = QString::fromStdString(hex.str());
    return true;
}

bool Swarm::seederAvailable(SeederKind kind)
{
    return kind == SeederKind::Ours || TransmissionSeeder::available();
}

// Needs a torrent made beforehand, for infoHash_, trackerPort_ and torrentFile_. The deadline
// covers the whole call, and the seeder gets what the tracker's start has left of it.
bool Swarm::start(int timeoutMs, SeederKind kind)
{
    const QDeadlineTimer deadline(timeoutMs);
    kind_ = kind;
    // The tracker serves whitelisted torrents only; the list lives inside its chroot folder.
    const QString trackerDir = workDir_ + QStringLiteral("/tracker");
    QDir().mkpath(trackerDir);
    QFile whitelist(trackerDir + QStringLiteral("/whitelist.txt"));
    if (!whitelist.open(QIODevice::WriteOnly) || whitelist.write(infoHash_.toLatin1() + '\n') <= 0) {
        error_ = QStringLiteral("cannot write the whitelist");
        return false;
    }
    // The list must be on disk before the tracker starts and reads it.
    whitelist.close();
    // Run as root, the tracker switches to the user "nobody", who needs read and execute rights
    // for others to enter this folder.
    QFile::setPermissions(trackerDir,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                              | QFile::ReadGroup | QFile::ExeGroup);

    tracker_ = std::make_unique<QProcess>();
    tracker_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same number serves TCP (-p) and UDP (-P); the torrent's http announce uses the TCP one.
    QStringList args{
        QStringLiteral("-i"), QStringLiteral("127.0.0.1"),     QStringLiteral("-p"), QString::number(trackerPort_),
        QStringLiteral("-P"), QString::number(trackerPort_),   QStringLiteral("-d"), trackerDir,
        QStringLiteral("-w"), QStringLiteral("/whitelist.txt")};
    if (::geteuid() == 0)
        args << QStringLiteral("-u") << QStringLiteral("nobody");
    tracker_->start(QStringLiteral("opentracker"), args);
    if (!tracker_->waitForStarted(5000)) {
        error_ = QStringLiteral("opentracker did not start: ") + tracker_->errorString();
        return false;
    }

    // A port set in the transmission options wins, but only for that kind; 0 there means a fresh
    // one. The result is kept for restarts.
    seederPort_ = kind == SeederKind::Transmission && transmissionOptions_.peerPort ? transmissionOptions_.peerPort
                                                                                    : freePort();
    return startSeeder(int(std::max<qint64>(1, deadline.remainingTime())));
}

// Used for the first start and for restarts, so it relies on kind_ and seederPort_ set by start()
// and on a tracker that is already running.
bool Swarm::startSeeder(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (kind_ == SeederKind::Transmission) {
        // The object outlives stopSeeder(), and its folder keeps the daemon's torrents. Only the
        // first start adds the torrent; later ones just have the content checked again.
        const bool firstStart = !transmission_;
        if (firstStart)
            transmission_ = std::make_unique<TransmissionSeeder>(workDir_ + QStringLiteral("/transmission"));
        TransmissionSeeder::Options options = transmissionOptions_;
        options.peerPort = seederPort_;
        options.downloadDir = seedDir_;
        // Each step needs the one before, and the chain stops at the first failure, whose text is
        // taken over. Adding and verifying have fixed limits of their own, outside the deadline.
        if (!transmission_->start(options, int(std::max<qint64>(1, deadline.remainingTime())))
            || (firstStart ? !transmission_->addTorrent(torrentFile_, seedDir_, 10000) : !transmission_->verify(10000))
            || !transmission_->waitSeeding(int(std::max<qint64>(1, deadline.remainingTime())))) {
            error_ = transmission_->error();
            return false;
        }
        return true;
    }

    seeder_ = std::make_unique<QProcess>();
    // Separate channels keep the seeder's error messages out of the search for "ready" and
    // available for the error text below.
    seeder_->setProcessChannelMode(QProcess::SeparateChannels);
    seeder_->setReadChannel(QProcess::StandardOutput);
    seeder_->start(QStringLiteral(ORV_SEEDER), {torrentFile_, seedDir_, QString::number(seederPort_)});
    if (!seeder_->waitForStarted(5000)) {
        error_ = QStringLiteral("the seeder did not start: ") + seeder_->errorString();
        return false;
    }
    QByteArray out;
    while (!deadline.hasExpired() && seeder_->state() == QProcess::Running) {
        seeder_->waitForReadyRead(int(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime()))));
        // Output is collected because a single read may end in the middle of the line, such as
        // "rea" and then "dy\n". The loop also ends early if the seeder exits.
        out += seeder_->readAllStandardOutput();
        if (out.contains("ready\n"))
            return true;
    }
    error_ = QStringLiteral("the seeder got no tracker answer: ")
        + QString::fromLocal8Bit(seeder_->readAllStandardError());
    return false;
}

void Swarm::stopSeeder(bool kill)
{
    if (transmission_)
        transmission_->stop(kill);
    // SIGKILL has to come first: endProcess() alone would close the input and let the seeder end
    // in order. Afterwards it finds a dead process and only releases it.
    if (seeder_ && kill && seeder_->state() != QProcess::NotRunning) {
        seeder_->kill();
        seeder_->waitForFinished(3000);
    }
    endProcess(seeder_);
}

// Also works after stopSeeder(true), since stopping an already stopped seeder does nothing. The
// tracker is left alone.
bool Swarm::restartSeeder(int timeoutMs)
{
    stopSeeder(false);
    return startSeeder(timeoutMs);
}

// Reads the file through the hash in pieces, not as a whole. A file that can't be opened gives an
// empty string, which no real hash equals.
QString Swarm::fileHash(const QString &absolutePath)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString Swarm::seedHash(const QString &path) const
{
    return fileHash(seedDir_ + QLatin1Char('/') + path);
}

} // namespace swarm
