#pragma once

#include "privileged/allowedfolders.h"
#include "privileged/helperconfig.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class SetupProcess;

namespace installhelper {
struct Request;
}

// The elevated second program: serves the main program's requests on its local socket until
// it is asked to close or the program that started it has gone.
//
// Each connection is checked once (the user served, the signature of its executable); a
// verified connection may then send any number of requests, which are read as whole messages:
// bytes are collected until a request is complete, and every complete request is served.
// Every request but "closehelper" gets exactly one result; a request that can never be read
// (a bound exceeded, a broken text) gets 3 and ends the connection.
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
    void handleCommand(QLocalSocket *client);
    void serve(QLocalSocket *client, const installhelper::Request &request);
    void runInstall(QLocalSocket *client, const QString &program, const QStringList &arguments);
    bool createDirectory(const QString &path);
    bool writeVKSReg(const QString &keyName, const QString &vst64Dir, const QString &contentDir,
                     const QString &contentVersion);
    bool deleteVKSReg(const QString &keyName);
    void sendResult(QLocalSocket *client, qint32 result);

    HelperConfig m_config;
    AllowedFolders m_folders;
    QLocalServer *m_server;
    QPointer<SetupProcess> m_currentProcess;
    QHash<QLocalSocket *, QByteArray> m_received;
    bool m_closing = false;
};
