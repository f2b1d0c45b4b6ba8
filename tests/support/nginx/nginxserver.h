#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace nginx {

// Debian's nginx as a foreign HTTP server: serves one folder on 127.0.0.1 at a fresh port from
// a scratch configuration (Range requests answered as nginx does). Every wait is bounded; the
// destructor ends the server.
class NginxServer
{
public:
    // workDir: a folder of its own (configuration, logs, temporary folders).
    NginxServer(const QString &workDir, const QString &root);
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    static bool available();

    // True once the server accepts connections.
    bool start(int timeoutMs = 10000);
    QString url(const QString &name) const;
    QString error() const { return error_; }

private:
    QString workDir_;
    QString root_;
    quint16 port_ = 0;
    QString error_;
    std::unique_ptr<QProcess> process_;
};

} // namespace nginx
