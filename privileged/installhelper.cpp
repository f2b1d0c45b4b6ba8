#include "privileged/installhelper.h"

#include "base/constants.h"
#include "base/installhelperprotocol.h"
#include "platform/registry.h"
#include "privileged/clientverifier.h"
#include "privileged/helpersocket.h"
#include "privileged/setupprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHelper, "orv.installhelper")

namespace {

const QString vksKeyPrefix = QStringLiteral("XQJ-");

bool isVksKeyName(const QString &keyName)
{
    return !keyName.isEmpty() && keyName.startsWith(vksKeyPrefix, Qt::CaseSensitive);
}

} // namespace

InstallHelper::InstallHelper(const HelperConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_folders(config.allowedRoots)
    , m_server(new QLocalServer(this))
{
    if (!m_config.registryFolder.isEmpty())
        platform::setLocalMachineFolder(m_config.registryFolder);
}

InstallHelper::~InstallHelper()
{
    // Connections first, so no result is written while the setups are killed.
    const QList<QLocalSocket *> clients = m_received.keys();
    for (QLocalSocket *client : clients)
        client->disconnect(this);
    delete m_server;
}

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

void InstallHelper::parseCommand()
{
    const ClientCheck check{m_config.servedUserId, m_config.trustAnchorFile, m_config.signerName};
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        if (m_closing || !verifyClient(client->socketDescriptor(), check)) {
            if (!m_closing)
                qCWarning(lcHelper) << "Rejecting connection from untrusted client";
            client->abort();
            client->deleteLater();
            continue;
        }
        m_received.insert(client, QByteArray());
        connect(client, &QLocalSocket::readyRead, this, [this, client] { handleCommand(client); });
        connect(client, &QLocalSocket::errorOccurred, this, [this, client](QLocalSocket::LocalSocketError error) {
            if (error != QLocalSocket::PeerClosedError)
                sendResult(client, Error);
        });
        connect(client, &QLocalSocket::disconnected, this, [this, client] {
            m_received.remove(client);
            client->deleteLater();
        });
    }
}

void InstallHelper::closeHelper()
{
    m_closing = true;
    m_server->close();
    QCoreApplication::quit();
}

void InstallHelper::handleCommand(QLocalSocket *client)
{
    auto buffer = m_received.find(client);
    if (buffer == m_received.end())
        return;
    buffer->append(client->readAll());
    qsizetype consumed = 0;
    while (!m_closing) {
        const installhelper::Decoded decoded = installhelper::decodeRequest(QByteArrayView(*buffer).sliced(consumed));
        if (decoded.status == installhelper::DecodeStatus::Incomplete)
            break;
        if (decoded.status == installhelper::DecodeStatus::Malformed) {
            qCWarning(lcHelper) << "Malformed request; closing the connection";
            buffer->clear();
            consumed = 0;
            sendResult(client, Error);
            client->disconnectFromServer();
            return;
        }
        consumed += decoded.size;
        serve(client, decoded.request);
        // Serving may have ended the connection.
        buffer = m_received.find(client);
        if (buffer == m_received.end())
            return;
    }
    buffer->remove(0, consumed);
}

void InstallHelper::serve(QLocalSocket *client, const installhelper::Request &request)
{
    using namespace installhelper;
    const QString &command = request.command;
    QString error;
    auto reply = [&](bool done) {
        if (!done)
            qCDebug(lcHelper).noquote() << command << "refused:" << error;
        sendResult(client, done ? Finished : Cancelled);
    };

    if (command == closeHelperCommand) {
        closeHelper();
    } else if (command == runInstallCommand) {
        qCDebug(lcHelper) << command << request.texts.value(0) << request.list;
        runInstall(client, request.texts.value(0), request.list);
    } else if (command == cancelInstallCommand) {
        qCDebug(lcHelper) << command;
        if (m_currentProcess)
            m_currentProcess->kill();
        sendResult(client, Cancelled);
    } else if (command == writeFileCommand) {
        qCDebug(lcHelper) << command << request.texts.value(0) << request.data.size() << "bytes";
        reply(m_folders.writeFile(request.texts.value(0), request.data, &error));
    } else if (command == deleteFileCommand) {
        qCDebug(lcHelper) << command << request.texts.value(0);
        reply(m_folders.deleteFile(request.texts.value(0), &error));
    } else if (command == createDirCommand) {
        qCDebug(lcHelper) << command << request.texts.value(0);
        reply(createDirectory(request.texts.value(0)));
    } else if (command == writeVksRegCommand) {
        qCDebug(lcHelper) << command << request.texts;
        reply(writeVKSReg(request.texts.value(0), request.texts.value(1), request.texts.value(2), request.texts.value(3)));
    } else if (command == deleteVksRegCommand) {
        qCDebug(lcHelper) << command << request.texts.value(0);
        reply(deleteVKSReg(request.texts.value(0)));
    } else {
        sendResult(client, Error);
    }
}

void InstallHelper::runInstall(QLocalSocket *client, const QString &program, const QStringList &arguments)
{
    auto *process = new SetupProcess(this);
    QString error;
    const SetupProcess::Settings settings{m_config.setupFolder, m_config.trustAnchorFile, m_config.signerName};
    const SetupProcess::StartResult started = process->start(program, arguments, settings, &error);
    if (started != SetupProcess::StartResult::Started) {
        qCWarning(lcHelper).noquote() << "Setup not run:" << program << "-" << error;
        delete process;
        // A setup that is refused is a refused request; one that cannot start, an error.
        sendResult(client, started == SetupProcess::StartResult::Refused ? Cancelled : Error);
        return;
    }
    m_currentProcess = process;
    const QPointer<QLocalSocket> requester(client);
    connect(process, &SetupProcess::finished, this, [this, requester, process](bool succeeded) {
        if (requester)
            sendResult(requester, succeeded ? Finished : Cancelled);
        process->deleteLater();
    });
}

bool InstallHelper::createDirectory(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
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
    key->remove(QString());
    key->sync();
    return key->status() == QSettings::NoError;
}

void InstallHelper::sendResult(QLocalSocket *client, qint32 result)
{
    if (client->state() == QLocalSocket::ConnectedState)
        client->write(installhelper::encodeResult(result));
}
