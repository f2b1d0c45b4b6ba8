#pragma once

#include "privileged/allowedfolders.h"
#include "privileged/clientverifier.h"
#include "privileged/helperconfig.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>

class QLocalServer;
class QLocalSocket;
class SetupProcess;

namespace installhelper {
struct Request;
}

// The elevated second program: serves the main program's requests on its local socket until
// it is asked to close or the program that started it has gone.
//
// Each connection is checked on a worker thread (the user served, the process bound to the
// connection, the size and signature of its executable, its loader variables); nothing is read
// from it before. A verified connection may then send any number of requests; before each one
// is served, the client is checked again against what was verified (same process, same
// executable, still holding its end of the connection, not traced). Requests are read as whole
// messages: bytes are collected, at most one request's worth, until a request is complete, and
// every complete request is served. Every request but "closehelper" gets exactly one result; a
// request that can never be read (a bound exceeded, a broken text) gets 3 and ends the
// connection. Nothing a client sends or names makes the event loop wait: checks of files run on
// worker threads.
class InstallHelper : public QObject
{
    Q_OBJECT
public:
    enum Result : qint32 { Finished = 1, Cancelled = 2, Error = 3 };

    explicit InstallHelper(const HelperConfig &config, QObject *parent = nullptr);
    ~InstallHelper() override;

    // Makes the socket and starts listening; false with error set when that fails.
    bool listen(QString *error);
    bool isListening() const;

private Q_SLOTS:
    void parseCommand();
    void closeHelper();

private:
    struct Client;
    void verified(QLocalSocket *socket, quint64 serial, const ClientVerdict &verdict);
    void handleCommand(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    void serve(QLocalSocket *client, const installhelper::Request &request);
    void runInstall(QLocalSocket *client, const QString &program, const QStringList &arguments);
    bool writeVKSReg(const QString &keyName, const QString &vst64Dir, const QString &contentDir,
                     const QString &contentVersion);
    bool deleteVKSReg(const QString &keyName);
    void sendResult(QLocalSocket *client, qint32 result);

    HelperConfig m_config;
    AllowedFolders m_folders;
    QLocalServer *m_server;
    QPointer<SetupProcess> m_currentProcess;
    std::map<QLocalSocket *, std::unique_ptr<Client>> m_clients;
    QThreadPool m_checks;
    std::atomic<bool> m_stopping{false};
    quint64 m_serial = 0;
    bool m_closing = false;
};
