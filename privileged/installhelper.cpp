/*
 * Serves requests from local programs, each of which must first pass a check of its process. A new
 * connection is handed to a worker thread; the verdict returns to the helper's own thread, and
 * only then are the connection's requests read, decoded and carried out one by one. The table of
 * clients is used in that thread alone and needs no lock, while m_stopping is what the workers
 * watch. Once m_closing is set, no further request is served.
 */
#include "privileged/installhelper.h"

#include "base/constants.h"
#include "base/installhelperprotocol.h"
#include "common/security/peerbinding.h"
#include "platform/processimage.h"
#include "platform/registry.h"
#include "privileged/helpersocket.h"
#include "privileged/logtext.h"
#include "privileged/setupprocess.h"
#include "privileged/setupswitches.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHelper, "orv.installhelper")
Q_LOGGING_CATEGORY(lcClients, "orv.installhelper.clients")

using xqj::common::security::PeerBinding;

namespace {

const QString vksKeyPrefix = QStringLiteral("XQJ-");
// What Qt may take in from a connection before the helper reads it.
constexpr qint64 socketBufferBytes = 64 * 1024;
// Client checks that may run at once; further ones wait their turn.
constexpr int concurrentChecks = 4;

// Keeps both registry commands to names that start with the prefix, in exactly this case:
// "XQJ-Demo" passes, "xqj-Demo" and an empty name do not.
bool isVksKeyName(const QString &keyName)
{
    return !keyName.isEmpty() && keyName.startsWith(vksKeyPrefix, Qt::CaseSensitive);
}

} // namespace

// Lives in m_clients from the connection's arrival until drop(). The reader keeps a request that
// has arrived only in part until more bytes come.
struct InstallHelper::Client
{
    // Tells this connection from a later one whose socket object happens to get the same address.
    quint64 serial = 0;
    std::shared_ptr<const PeerBinding> binding; // set once verified
    installhelper::RequestReader reader;
};

// The VST2 folder is passed as a folder root only, so folders can be made below it but files are
// neither written nor deleted there.
InstallHelper::InstallHelper(const HelperConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_folders(config.allowedRoots, QStringList{config.vst2Folder})
    , m_server(new QLocalServer(this))
{
    // Set before a request can open a key, so that all registry commands use the same store.
    if (!m_config.registryFolder.isEmpty())
        platform::setLocalMachineFolder(m_config.registryFolder);
    m_checks.setMaxThreadCount(concurrentChecks);
}

// The workers use this object, so it must wait for them; m_stopping is set first to cut their
// signature checks short. Verdicts still queued are discarded with the object.
InstallHelper::~InstallHelper()
{
    m_stopping = true;
    m_checks.waitForDone();
    // Connections first, so no result is written while the setups are killed.
    for (const auto &[socket, client] : m_clients)
        socket->disconnect(this);
    // The accepted sockets are children of the server and go with it. They were disconnected
    // above, so their end no longer reaches drop().
    delete m_server;
}

// The server takes over the descriptor made by listenOnPrivilegedSocket(). Connecting the signal
// after listen() loses nothing, as new connections are announced from the event loop.
bool InstallHelper::listen(QString *error)
{
    const int fd = listenOnPrivilegedSocket(m_config.socketPath, m_config.servedUserId, error);
    if (fd < 0)
        return false;
    if (!m_server->listen(qintptr(fd))) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstallHelper::parseCommand);
    SetupProcess::removeLeftovers(m_config.setupFolder);
    qCInfo(lcHelper).noquote() << "Install helper listening on" << m_config.socketPath;
    return true;
}

bool InstallHelper::isListening() const
{
    return m_server->isListening();
}

// Takes in new connections; no command is read here. The loop empties the queue, because one
// signal may stand for several connections.
void InstallHelper::parseCommand()
{
    const ClientCheck check{m_config.servedUser, m_config.trustAnchorFile, m_config.signerName,
                            m_config.maxClientExecutableBytes};
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The check gets a descriptor of its own: the socket may be gone and its number reused
        // before the check ends.
        const int fd = m_closing ? -1 : ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Until the verdict comes nobody reads from the socket, so this bounds what an unchecked
        // client can make the helper hold in memory.
        socket->setReadBufferSize(socketBufferBytes);
        auto client = std::make_unique<Client>();
        client->serial = ++m_serial;
        const quint64 serial = client->serial;
        m_clients.emplace(socket, std::move(client));
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Only a verified client is told of an error, and not when it closed the connection
        // itself.
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
            const auto it = m_clients.find(socket);
            if (error != QLocalSocket::PeerClosedError && it != m_clients.end() && it->second->binding)
                sendResult(socket, Error);
        });
        // The worker only carries the socket pointer along and never uses it, since the socket may
        // be deleted during the check. The settings are captured as a copy.
        m_checks.start([this, fd, check, socket, serial] {
            const ClientVerdict verdict = verifyClient(fd, check, m_stopping);
            ::close(fd);
            // Queued, so that verified() runs in the helper's thread and not in the worker.
            QMetaObject::invokeMethod(
                this, [this, socket, serial, verdict] { verified(socket, serial, verdict); }, Qt::QueuedConnection);
        });
    }
}

void InstallHelper::verified(QLocalSocket *socket, quint64 serial, const ClientVerdict &verdict)
{
    // The pointer may be stale and is used only as a key until an entry with the same serial is
    // found.
    const auto it = m_clients.find(socket);
    if (it == m_clients.end() || it->second->serial != serial)
        return; // gone meanwhile
    if (m_closing || !verdict.binding) {
        if (!m_closing) {
            qCWarning(lcHelper) << "Rejecting connection from untrusted client";
            if (!verdict.refusal.isEmpty())
                qCWarning(lcClients).noquote() << "Client verification failed for PID" << verdict.pid
                                               << "path:" << verdict.path << "(" + verdict.refusal + ")";
        }
        // Ending the connection emits disconnected, which leads to drop() and removes the entry.
        socket->abort();
        return;
    }
    it->second->binding = verdict.binding;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { handleCommand(socket); });
    // Bytes that came during the check have already been announced and may not be again, so they
    // are handled now. Without this call a client that sent its request early could wait forever.
    handleCommand(socket);
}

// The socket is deleted later because this runs inside one of its own signals. Testing the count
// of erased entries schedules that only once.
void InstallHelper::drop(QLocalSocket *socket)
{
    if (m_clients.erase(socket) > 0)
        socket->deleteLater();
}

// quit() takes effect only when control is back in the event loop. The flag set first stops the
// loop in handleCommand() until then. The client gets no result for this command.
void InstallHelper::closeHelper()
{
    m_closing = true;
    m_server->close();
    QCoreApplication::quit();
}

// Runs until no complete request is left, since several may arrive with one signal.
void InstallHelper::handleCommand(QLocalSocket *socket)
{
    while (!m_closing) {
        // Looked up on each pass, because the request served before may have dropped the client.
        const auto it = m_clients.find(socket);
        if (it == m_clients.end() || !it->second->binding)
            return;
        Client &client = *it->second;
        // Reads no more than the reader has room for; the rest stays in the socket for the next
        // pass.
        while (socket->bytesAvailable() > 0 && client.reader.room() > 0)
            client.reader.append(socket->read(qMin(socket->bytesAvailable(), client.reader.room())));
        const installhelper::Decoded decoded = client.reader.next();
        if (decoded.status == installhelper::DecodeStatus::Incomplete)
            return;
        if (decoded.status == installhelper::DecodeStatus::Malformed) {
            qCWarning(lcHelper) << "Malformed request; closing the connection";
            sendResult(socket, Error);
            // Unlike abort(), this lets the result just written go out before the connection
            // closes.
            socket->disconnectFromServer();
            return;
        }
        // Checked before each request, as the process may have changed since it was verified, for
        // example by running another program. Such a connection is cut without a result.
        const PeerBinding::Status status = client.binding->recheck();
        if (status != PeerBinding::Status::Bound) {
            qCWarning(lcClients).noquote()
                << "Client verification failed for PID" << client.binding->pid()
                << "path:" << QFile::decodeName(QByteArray::fromStdString(client.binding->image()->path()))
                << "(" + QString::fromLatin1(PeerBinding::describe(status)) + ")";
            socket->abort();
            return;
        }
        // Serving may end the connection; the loop looks it up again.
        serve(socket, decoded.request);
    }
}

// value() gives an empty text for a missing argument, so a short request cannot read past the
// list. An empty path, for one, is then refused by locate() because it does not start with "/".
void InstallHelper::serve(QLocalSocket *client, const installhelper::Request &request)
{
    using namespace installhelper;
    const QString &command = request.command;
    QString error;
    // The operation runs before this is entered, as its result is the argument, so error is
    // already filled in. The reason goes only to the log; the client learns just Finished or
    // Cancelled.
    auto reply = [&](bool done) {
        if (!done)
            qCDebug(lcHelper).noquote() << command << "refused:" << logText(error);
        sendResult(client, done ? Finished : Cancelled);
    };

    if (command == closeHelperCommand) {
        closeHelper();
    } else if (command == runInstallCommand) {
        qCDebug(lcHelper) << command << logText(request.texts.value(0)) << logText(request.list);
        // Returns while the setup may still be running. Its result follows later, so requests sent
        // after it can be answered first.
        runInstall(client, request.texts.value(0), request.list);
    } else if (command == cancelInstallCommand) {
        qCDebug(lcHelper) << command;
        if (m_currentProcess)
            m_currentProcess->kill();
        // Answers the cancel command itself, whether or not there was a setup to kill.
        sendResult(client, Cancelled);
    } else if (command == writeFileCommand) {
        qCDebug(lcHelper) << command << logText(request.texts.value(0)) << request.data.size() << "bytes";
        reply(m_folders.writeFile(request.texts.value(0), request.data, &error));
    } else if (command == deleteFileCommand) {
        qCDebug(lcHelper) << command << logText(request.texts.value(0));
        reply(m_folders.deleteFile(request.texts.value(0), &error));
    } else if (command == createDirCommand) {
        qCDebug(lcHelper) << command << logText(request.texts.value(0));
        reply(m_folders.createFolder(request.texts.value(0), &error));
    } else if (command == writeVksRegCommand) {
        qCDebug(lcHelper) << command << logText(request.texts);
        reply(writeVKSReg(request.texts.value(0), request.texts.value(1), request.texts.value(2),
                          request.texts.value(3)));
    } else if (command == deleteVksRegCommand) {
        qCDebug(lcHelper) << command << logText(request.texts.value(0));
        reply(deleteVKSReg(request.texts.value(0)));
    } else {
        // Error marks a command not known here, as distinct from Cancelled for one that was
        // refused or failed.
        sendResult(client, Error);
    }
}

// The arguments are checked before a process object exists, so a refused command line starts
// nothing.
void InstallHelper::runInstall(QLocalSocket *client, const QString &program, const QStringList &arguments)
{
    QString why;
    if (!isSetupCommandLine(arguments, &why)) {
        qCWarning(lcHelper).noquote() << "Setup not run:" << logText(program) << "-" << why;
        sendResult(client, Cancelled);
        return;
    }
    auto *process = new SetupProcess(this);
    m_currentProcess = process;
    // The client may leave while the setup runs. The pointer then becomes null, the setup goes on,
    // and its result is dropped.
    const QPointer<QLocalSocket> requester(client);
    // Every refusal and failure gives the same result: the answer tells nothing about files
    // the user cannot see.
    connect(process, &SetupProcess::finished, this, [this, requester, process](bool succeeded) {
        if (requester)
            sendResult(requester, succeeded ? Finished : Cancelled);
        process->deleteLater();
    });
    const SetupProcess::Settings settings{m_config.setupFolder, m_config.trustAnchorFile, m_config.signerName,
                                          m_config.servedUser, m_config.maxSetupBytes};
    // Started after the signal is connected, so that a failure reported at once is still answered.
    process->start(program, arguments, settings);
}

bool InstallHelper::writeVKSReg(const QString &keyName, const QString &vst64Dir, const QString &contentDir,
                                const QString &contentVersion)
{
    if (!isVksKeyName(keyName))
        return false;
    const std::unique_ptr<QSettings> key = platform::openRegistryKey(xqjRegistryKey() + keyName);
    if (!key)
        return false;
    key->setValue(QStringLiteral("InstallVST64Dir"), vst64Dir);
    key->setValue(QStringLiteral("ContentDir"), contentDir);
    key->setValue(QStringLiteral("ContentVersion"), contentVersion);
    // setValue() may only change the values in memory. sync() writes them out, and status() can
    // report a failed write only after that.
    key->sync();
    return key->status() == QSettings::NoError;
}

bool InstallHelper::deleteVKSReg(const QString &keyName)
{
    if (!isVksKeyName(keyName))
        return false;
    const std::unique_ptr<QSettings> key = platform::openRegistryKey(xqjRegistryKey() + keyName);
    if (!key)
        return false;
    // An empty name removes all entries of the key at once.
    key->remove(QString());
    key->sync();
    return key->status() == QSettings::NoError;
}

// A result for a connection that is closing or gone is silently dropped.
void InstallHelper::sendResult(QLocalSocket *client, qint32 result)
{
    if (client->state() == QLocalSocket::ConnectedState)
        client->write(installhelper::encodeResult(result));
}
