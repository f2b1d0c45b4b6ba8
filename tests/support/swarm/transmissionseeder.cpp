/*
 * Runs a transmission-daemon and drives it through blocking JSON requests. start() writes the
 * settings, launches the process and polls until the RPC answers; addTorrent() or verify() then
 * has the content checked, and waitSeeding() polls until the torrent seeds and is announced. All
 * requests go through rpc(), which needs the port and network manager that start() sets up and
 * keeps the session id for later calls. The polling loops also watch running(), so a daemon that
 * dies ends the wait before its time. Failures leave their text in error_.
 */
#include "tests/support/swarm/transmissionseeder.h"

#include "tests/support/swarm/swarm.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace swarm {

namespace {

constexpr int kSeeding = 6; // transmission's torrent status "seeding"

} // namespace

TransmissionSeeder::TransmissionSeeder(const QString &configDir)
    : configDir_(configDir)
{
    QDir().mkpath(configDir_);
}

TransmissionSeeder::~TransmissionSeeder()
{
    stop(false);
}

// Searches the PATH, as QProcess does when start() gives the bare program name.
bool TransmissionSeeder::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("transmission-daemon")).isEmpty();
}

// False before start(), after stop() and while the process is still being launched.
bool TransmissionSeeder::running() const
{
    return process_ && process_->state() == QProcess::Running;
}

// Takes a new RPC port and rewrites the settings on each call. The daemon reads them at launch and
// saves its own on exit, so an earlier one must have ended first. The torrents in the
// configuration folder stay.
bool TransmissionSeeder::start(const Options &options, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    rpcPort_ = Swarm::freePort();
    // Queues and the ratio and idle limits are off so that nothing holds back or ends seeding. The
    // random port is off because the caller relies on options.peerPort across restarts. The
    // encryption value goes in as its number, 1 for preferred or 2 for required.
    const QJsonObject settings{
        {QStringLiteral("bind-address-ipv4"), options.bindAddress},
        {QStringLiteral("bind-address-ipv6"), QStringLiteral("::1")},
        {QStringLiteral("peer-port"), options.peerPort},
        {QStringLiteral("peer-port-random-on-start"), false},
        {QStringLiteral("port-forwarding-enabled"), false},
        {QStringLiteral("dht-enabled"), false},
        {QStringLiteral("lpd-enabled"), false},
        {QStringLiteral("pex-enabled"), false},
        {QStringLiteral("utp-enabled"), options.utp},
        {QStringLiteral("encryption"), int(options.encryption)},
        {QStringLiteral("rpc-enabled"), true},
        {QStringLiteral("rpc-bind-address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("rpc-port"), rpcPort_},
        {QStringLiteral("rpc-authentication-required"), false},
        {QStringLiteral("rpc-whitelist-enabled"), true},
        {QStringLiteral("rpc-whitelist"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("rpc-host-whitelist-enabled"), false},
        {QStringLiteral("ratio-limit-enabled"), false},
        {QStringLiteral("idle-seeding-limit-enabled"), false},
        {QStringLiteral("speed-limit-up-enabled"), false},
        {QStringLiteral("speed-limit-down-enabled"), false},
        {QStringLiteral("alt-speed-enabled"), false},
        {QStringLiteral("blocklist-enabled"), false},
        {QStringLiteral("download-queue-enabled"), false},
        {QStringLiteral("seed-queue-enabled"), false},
        {QStringLiteral("queue-stalled-enabled"), false},
        {QStringLiteral("watch-dir-enabled"), false},
        {QStringLiteral("incomplete-dir-enabled"), false},
        {QStringLiteral("download-dir"), options.downloadDir},
        {QStringLiteral("start-added-torrents"), true},
        {QStringLiteral("message-level"), 1},
    };
    QFile file(configDir_ + QStringLiteral("/settings.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(settings).toJson()) <= 0) {
        error_ = QStringLiteral("cannot write the transmission settings");
        return false;
    }
    file.close();

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Both output channels go to a file, so the daemon can't block on a pipe that nobody reads.
    // Appending keeps the log of earlier runs after a restart.
    process_->setStandardOutputFile(configDir_ + QStringLiteral("/daemon.log"), QIODevice::Append);
    process_->start(QStringLiteral("transmission-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--config-dir"), configDir_});
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("transmission-daemon did not start: ") + process_->errorString();
        return false;
    }
    manager_ = std::make_unique<QNetworkAccessManager>();
    // A started process does not listen at once, so early requests are refused and tried again
    // every 50 ms. session-get changes nothing in the daemon, and its first answer also brings the
    // session id.
    while (!deadline.hasExpired() && running()) {
        if (rpc(QStringLiteral("session-get"), {}, 2000))
            return true;
        QThread::msleep(50);
    }
    // error_ still holds the reason of the last failed request, which is added to the message.
    error_ = QStringLiteral("transmission-daemon's RPC did not answer: ") + error_;
    return false;
}

// Sends the torrent's bytes as base64 within the request, so the daemon needs no access to the
// torrent file. timeoutMs applies to the single steps and not to their sum.
bool TransmissionSeeder::addTorrent(const QString &torrentFile, const QString &downloadDir, int timeoutMs)
{
    QFile torrent(torrentFile);
    if (!torrent.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read ") + torrentFile;
        return false;
    }
    const auto added = rpc(QStringLiteral("torrent-add"),
                           {{QStringLiteral("metainfo"), QString::fromLatin1(torrent.readAll().toBase64())},
                            {QStringLiteral("download-dir"), downloadDir},
                            {QStringLiteral("paused"), false}},
                           timeoutMs);
    // The content is there already: have it checked so the daemon seeds it.
    return added && verify(timeoutMs);
}

// Success means that the daemon accepted the request, not that the check is done; waitSeeding()
// waits for its outcome.
bool TransmissionSeeder::verify(int timeoutMs)
{
    // The RPC answers before the daemon has loaded its torrents.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && running()) {
        const auto listed = rpc(QStringLiteral("torrent-get"),
                                {{QStringLiteral("fields"), QJsonArray{QStringLiteral("id")}}}, 2000);
        // Without ids, torrent-verify applies to all torrents. Sent while the list is still empty
        // it would succeed and check nothing, hence the wait for a first entry.
        if (listed && !listed->value(QStringLiteral("torrents")).toArray().isEmpty())
            return rpc(QStringLiteral("torrent-verify"), {}, timeoutMs).has_value();
        QThread::msleep(50);
    }
    error_ = QStringLiteral("transmission-daemon lists no torrent");
    return false;
}

// Looks at the first torrent listed, as the daemon is expected to hold one. Seeding alone is not
// enough: until an announce succeeds, a downloader asking the tracker would not be told of this
// peer.
bool TransmissionSeeder::waitSeeding(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QString last;
    while (!deadline.hasExpired() && running()) {
        const auto reply = rpc(
            QStringLiteral("torrent-get"),
            {{QStringLiteral("fields"),
              QJsonArray{QStringLiteral("status"), QStringLiteral("errorString"), QStringLiteral("trackerStats"),
                         QStringLiteral("downloadDir"), QStringLiteral("percentDone")}}},
            2000);
        if (reply) {
            const QJsonArray torrents = reply->value(QStringLiteral("torrents")).toArray();
            if (!torrents.isEmpty()) {
                const QJsonObject t = torrents.first().toObject();
                bool announced = false;
                // One tracker with a successful announce is enough.
                for (const QJsonValue &tracker : t.value(QStringLiteral("trackerStats")).toArray())
                    announced = announced || tracker.toObject().value(QStringLiteral("lastAnnounceSucceeded")).toBool();
                if (t.value(QStringLiteral("status")).toInt() == kSeeding && announced)
                    return true;
                // Keeps the latest state for the error text, for example "status 2, 0.5 done in"
                // and the folder. The two strings go into one arg() call, so a percent sign in the
                // folder's name is not taken for a placeholder.
                last = QStringLiteral("status %1, %2 done in %3 %4")
                           .arg(t.value(QStringLiteral("status")).toInt())
                           .arg(t.value(QStringLiteral("percentDone")).toDouble())
                           .arg(t.value(QStringLiteral("downloadDir")).toString(),
                                t.value(QStringLiteral("errorString")).toString());
            }
        }
        QThread::msleep(100);
    }
    error_ = QStringLiteral("transmission-daemon is not seeding: ") + last + QLatin1Char(' ') + error_;
    return false;
}

// Waits up to 5 seconds for the process to end and, if it is still there, kills it and waits up to
// 3 more. Does nothing without a process, so the destructor may follow an explicit stop.
void TransmissionSeeder::stop(bool kill)
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        if (kill)
            process_->kill();
        else
            process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
    // The id belongs to the daemon that has ended; the next one hands out its own.
    sessionId_.clear();
}

// Posts one request and waits for its answer in a local event loop, so other events of this thread
// are handled meanwhile. Returns the answer's "arguments", which may be an empty object, or
// nullopt with error_ set. Must not be called before start() has created manager_.
std::optional<QJsonObject> TransmissionSeeder::rpc(const QString &method, const QJsonObject &arguments, int timeoutMs)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                                      {QStringLiteral("arguments"), arguments}})
                                .toJson(QJsonDocument::Compact);
    // The first request of a session is answered 409 with the session id to use.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/transmission/rpc").arg(rpcPort_)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(timeoutMs);
        if (!sessionId_.isEmpty())
            request.setRawHeader("X-Transmission-Session-Id", sessionId_);
        QNetworkReply *reply = manager_->post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait even if finished is never signalled. With the loop as context, the timer
        // is dropped when the loop goes out of scope.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // A reply that has already finished will not signal again, and entering the loop would
        // wait for the timer.
        if (reply->isRunning())
            loop.exec();
        // Without an HTTP response the attribute is empty and the status becomes 0, which counts
        // as a failure below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->isFinished() ? reply->readAll() : QByteArray();
        const QByteArray id = reply->rawHeader("X-Transmission-Session-Id");
        // Read before abort(), which would replace the error of a request still running with that
        // of a cancelled one.
        const QString reason = reply->errorString();
        reply->abort();
        reply->deleteLater();
        if (status == 409 && !id.isEmpty()) {
            sessionId_ = id;
            continue;
        }
        const QJsonObject answer = QJsonDocument::fromJson(data).object();
        // The daemon reports its own errors with status 200 and a "result" other than "success",
        // so both are checked. A body that is not JSON gives an empty object and fails here too.
        // With status 200 the result is the error text, otherwise the network error.
        if (status != 200 || answer.value(QStringLiteral("result")).toString() != QLatin1String("success")) {
            error_ = method + QStringLiteral(": ")
                + (status == 200 ? answer.value(QStringLiteral("result")).toString() : reason);
            return std::nullopt;
        }
        return answer.value(QStringLiteral("arguments")).toObject();
    }
    error_ = method + QStringLiteral(": no session id");
    return std::nullopt;
}

} // namespace swarm
