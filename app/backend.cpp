#include "app/backend.h"

#include "account/apixqj.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "tasks/additionalsdownload.h"
#include "tasks/downloadmodel.h"
#include "tasks/installtaskfactory.h"
#include "tasks/transfertaskfactory.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalSocket>

namespace {

// Sends "closehelper" to the install helper on a connection of its own and waits at most
// 1000 ms for the write; nothing happens when no helper listens.
void closeInstallHelper()
{
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("oainstallserver"), QIODevice::ReadWrite);
    const QDeadlineTimer deadline(1000);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_13);
    out << QStringLiteral("closehelper");
    socket.write(request);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    socket.disconnectFromServer();
}

} // namespace

Backend::Backend(QObject *parent)
    : QObject(parent)
{
    // The web API client is the first child.
    m_apiXQJ = new APIXQJ(this);
    registerAdditionalsDownloads();
    m_additionalsModel = new AdditionalsModel(m_apiXQJ, this);
    m_downloadModel = new DownloadModel(m_apiXQJ, this);
    m_downloadModel->setTaskFactory(
        std::make_unique<TransferTaskFactory>(m_apiXQJ, std::make_unique<InstallTaskFactory>()));
    m_productModel = new ProductModel(m_apiXQJ, this);

    // A sign-in starts the catalogue requests; a sign-out stops every task and empties the models.
    connect(m_apiXQJ, &APIXQJ::loginSuccess, m_productModel, &ProductModel::loadProducts);
    connect(m_apiXQJ, &APIXQJ::logoutSuccess, this, [this] {
        m_downloadModel->cancelAllDownloads();
        resetAllModels();
    });

    // The tasks ask the catalogue for its records; answered directly, as the signals' return values.
    connect(m_downloadModel, &DownloadModel::requestProductObject, m_productModel,
        [this](const QString &guid) { return m_productModel->getProductFromGuid(guid); }, Qt::DirectConnection);
    connect(m_downloadModel, &DownloadModel::requestProducts, m_productModel,
        [this] { return m_productModel->products(); }, Qt::DirectConnection);
}

void Backend::resetAllModels()
{
    m_additionalsModel->clear();
    m_downloadModel->clearTasks();
    m_productModel->clearModel();
}

Backend::~Backend()
{
    closeInstallHelper();
}

void Backend::setGdprAccepted(bool value)
{
    if (value == m_gdprAccepted)
        return;
    m_gdprAccepted = value;
    emit gdprAcceptedChanged();
}

void Backend::setDebugMode(bool) {}
void Backend::openFile(const QList<QUrl> &) {}
void Backend::createTroubleShootZip() {}
void Backend::cancelScanThread() {}
void Backend::copyTextToClipboard(const QString &) {}
QString Backend::hasEULAChanged() { return {}; }
void Backend::acceptEULA() {}
void Backend::forceCrash() {}
void Backend::setStartupWaitTimes(std::chrono::milliseconds limit, std::chrono::milliseconds settle)
{
    m_startupLimit = limit;
    m_startupSettle = settle;
}
bool Backend::backgroundJobBusy() const { return false; }
void Backend::setSupportArchiveJob(std::function<QStringList()> job) { m_supportArchiveJob = std::move(job); }
void Backend::checkStartupFinished() {}

bool Backend::handleArguments(const QStringList &arguments)
{
    // The program path and every argument not yet understood are ignored; the window is wanted.
    // A sign-in redirect counts only from a later instance, once start-up is done.
    const bool startupDone = m_startupDone;
    m_startupDone = true;
    for (const QString &argument : arguments) {
        if (startupDone && argument.startsWith(QLatin1String("oa-callback://callback")))
            m_apiXQJ->passAuthCallback(argument);
    }
    return true;
}
