#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace swarm {

// Debian's transmission-daemon as a foreign seeder: a scratch configuration folder, its own
// peer and RPC ports, DHT, local discovery, peer exchange and port mapping off. Controlled over
// its RPC interface on loopback. Every wait is bounded; the destructor ends the daemon.
class TransmissionSeeder
{
public:
    enum class Encryption { Preferred = 1, Required = 2 };

    struct Options
    {
        QString bindAddress = QStringLiteral("127.0.0.1"); // where peers connect
        quint16 peerPort = 0;
        bool utp = true;
        Encryption encryption = Encryption::Preferred;
        QString downloadDir; // where the content lies
    };

    // configDir: a folder of its own; it keeps the daemon's torrents across restarts.
    explicit TransmissionSeeder(const QString &configDir);
    ~TransmissionSeeder();
    TransmissionSeeder(const TransmissionSeeder &) = delete;
    TransmissionSeeder &operator=(const TransmissionSeeder &) = delete;

    static bool available();

    // Writes the settings and starts the daemon; true once its RPC answers.
    bool start(const Options &options, int timeoutMs);
    // Adds a torrent whose content lies complete in downloadDir and has it checked.
    bool addTorrent(const QString &torrentFile, const QString &downloadDir, int timeoutMs);
    // Has the content checked again (after a kill the daemon's own record may be stale).
    bool verify(int timeoutMs);
    // True once the torrent seeds and the tracker has answered its announce.
    bool waitSeeding(int timeoutMs);
    // kill: SIGKILL, so the tracker goes on listing the seeder; otherwise a clean stop.
    void stop(bool kill);
    bool running() const;

    QString error() const { return error_; }

private:
    std::optional<QJsonObject> rpc(const QString &method, const QJsonObject &arguments, int timeoutMs);

    QString configDir_;
    quint16 rpcPort_ = 0;
    QByteArray sessionId_;
    QString error_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace swarm
