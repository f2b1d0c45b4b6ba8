/*
 * Runs a private nginx as a child process: it picks a free port, writes a configuration into the
 * work folder, starts the program and polls the port until a connection succeeds. A failed step
 * leaves its reason in error_ and makes start() return false. The URL depends on the port chosen
 * in start(), so ask for it afterwards.
 */
#include "tests/support/nginx/nginxserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace nginx {

namespace {

QString program()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // The sbin folder is often not in an ordinary user's PATH.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return path;
}

} // namespace

NginxServer::NginxServer(const QString &workDir, const QString &root)
    : workDir_(workDir)
    , root_(root)
{
    // The configuration names subfolders of tmp, so their parent has to exist before nginx starts.
    QDir().mkpath(workDir_ + QStringLiteral("/tmp"));
}

NginxServer::~NginxServer()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        // A polite end first, then a forced one; the two waits bound the destructor to about eight
        // seconds.
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
}

bool NginxServer::available()
{
    return !program().isEmpty();
}

bool NginxServer::start(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    {
        // Port 0 lets the system choose. The inner scope closes the probe again, so that nginx can
        // bind the port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            error_ = QStringLiteral("no free port");
            return false;
        }
        port_ = probe.serverPort();
    }
    const QString tmp = workDir_ + QStringLiteral("/tmp");
    QString config;
    // Started as root, nginx would otherwise switch its workers to an unprivileged user, who may
    // not be able to read the served folder.
    if (::geteuid() == 0)
        config += QStringLiteral("user root;\n");
    // All four values go into one arg() call, which replaces them in a single pass; a "%1" inside
    // a path is thus not taken for a placeholder.
    config += QStringLiteral("worker_processes 1;\n"
                             "pid %1/nginx.pid;\n"
                             "error_log %1/error.log warn;\n"
                             "events { worker_connections 64; }\n"
                             "http {\n"
                             "  access_log off;\n"
                             "  sendfile on;\n"
                             "  tcp_nopush on;\n"
                             "  default_type application/octet-stream;\n"
                             "  client_body_temp_path %2/body;\n"
                             "  proxy_temp_path %2/proxy;\n"
                             "  fastcgi_temp_path %2/fastcgi;\n"
                             "  uwsgi_temp_path %2/uwsgi;\n"
                             "  scgi_temp_path %2/scgi;\n"
                             "  server {\n"
                             "    listen 127.0.0.1:%3;\n"
                             "    root %4;\n"
                             "  }\n"
                             "}\n")
                  .arg(workDir_, tmp, QString::number(port_), root_);
    QFile file(workDir_ + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) <= 0) {
        error_ = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    // Closing flushes the text to disk before nginx reads it.
    file.close();

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    // With "daemon off" nginx stays the process started here, so its state can be watched and the
    // destructor can end it.
    process_->start(program(),
                    {QStringLiteral("-p"), workDir_, QStringLiteral("-c"), file.fileName(), QStringLiteral("-e"),
                     workDir_ + QStringLiteral("/error.log"), QStringLiteral("-g"), QStringLiteral("daemon off;")});
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("nginx did not start: ") + process_->errorString();
        return false;
    }
    while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        if (socket.waitForConnected(200))
            return true;
        // Serves as the pause between attempts, yet returns at once when nginx exits, which also
        // ends the loop.
        process_->waitForFinished(50);
    }
    error_ = QStringLiteral("nginx does not accept connections");
    return false;
}

QString NginxServer::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(name);
}

} // namespace nginx
