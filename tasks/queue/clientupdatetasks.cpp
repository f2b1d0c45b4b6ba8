/*
 * Carries the program's own update from download to setup: startUpdate fetches the setup,
 * fetchSignature stores its signature beside it, and runSetup starts the installer. Each stage
 * begins when the one before has succeeded. A failure at any of them ends in clientUpdateGivenUp
 * on the api object, which is also the context of the connections between stages.
 */
#include "tasks/queue/clientupdatetasks.h"

#include "account/apixqj.h"
#include "platform/codesignature.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/installers/softwareinstaller.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QUrlQuery>

#include <spdlog/spdlog.h>

namespace {

// A signature file is small; a larger answer is no signature.
constexpr qint64 maxSignatureSize = 1024 * 1024;

void runSetup(APIXQJ *api, const QString &setup, const std::function<void()> &quit)
{
    auto *installer = new SoftwareInstaller(api);
    installer->setSource(setup);
    installer->setSelfUpdate(true);
    installer->setArguments(SoftwareInstaller::selfUpdateArguments());
    if (quit)
        installer->setQuitRequest(quit);
    // Deferred deletion matters: the handler connected below for the same signal still reads the
    // installer's status text.
    QObject::connect(installer, &DownloadWrapper::finished, installer, &QObject::deleteLater);
    QObject::connect(installer, &DownloadWrapper::cancelled, installer, &QObject::deleteLater);
    // A setup that did not run or failed leaves this version running and says so.
    QObject::connect(installer, &DownloadWrapper::cancelled, api, [api, installer] {
        spdlog::error("The program's update could not be installed: {}", installer->statusText().toStdString());
        api->clientUpdateGivenUp();
    });
    // Started after the connections, so that an end inside start() is not missed.
    installer->start();
}

void fetchSignature(APIXQJ *api, const QString &url, const QString &setup, const std::function<void()> &quit)
{
    QNetworkRequest request{QUrl(ClientUpdateTasks::signatureUrl(url))};
    QNetworkReply *reply = api->sendGetRequest(request, false, false);
    QObject::connect(reply, &QNetworkReply::finished, api, [api, reply, setup, quit] {
        reply->deleteLater();
        // One byte more than the limit is asked for, so an oversized answer fails the size test
        // below instead of being cut to a length that passes.
        const QByteArray signature = reply->read(maxSignatureSize + 1);
        QSaveFile file(platform::signatureFilePath(setup));
        // The tests run in order and stop at the first failure, so the file is opened for a usable
        // answer alone. QSaveFile puts it in place on commit, so a partial write leaves no
        // signature file.
        const bool saved = reply->error() == QNetworkReply::NoError && !signature.isEmpty()
            && signature.size() <= maxSignatureSize && file.open(QIODevice::WriteOnly)
            && file.write(signature) == signature.size() && file.commit();
        if (!saved) {
            spdlog::error("The program's update has no signature: {}", reply->errorString().toStdString());
            // The setup is not kept without its signature.
            QFile::remove(setup);
            api->clientUpdateGivenUp();
            return;
        }
        runSetup(api, setup, quit);
    });
}

} // namespace

ClientUpdateTasks::ClientUpdateTasks(std::function<void()> quit)
    : m_quit(std::move(quit))
{}

QObject *ClientUpdateTasks::idleProgress(QObject *parent)
{
    return new DownloadWrapper(parent);
}

// Keeps the query the address already has: "setup.exe?v=2" becomes "setup.exe?v=2&signature=1".
QString ClientUpdateTasks::signatureUrl(const QString &setupUrl)
{
    QUrl url(setupUrl);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("signature"), QStringLiteral("1"));
    url.setQuery(query);
    return url.toString();
}

QObject *ClientUpdateTasks::startUpdate(APIXQJ *api, const QString &url, const QString &fileName,
                                        const QString &downloadName, const QString &folder)
{
    auto *download = new FileDownload(api, api);
    download->setSource(url);
    download->setFileName(fileName);
    download->setDownloadName(downloadName);
    download->setDestination(folder);
    // Connected before the start: a download that cannot begin ends inside start().
    const QPointer<FileDownload> task(download);
    // Copied for the handler, which may run after this object is gone.
    const std::function<void()> quit = m_quit;
    QObject::connect(download, &DownloadWrapper::finished, api, [api, task, url, quit] {
        if (task)
            fetchSignature(api, url, task->filePath(), quit);
    });
    // Queued: the update is announced before a download that failed at once is given up.
    QObject::connect(
        download, &DownloadWrapper::cancelled, api, [api] { api->clientUpdateGivenUp(); }, Qt::QueuedConnection);
    // May already have ended when it is returned, so the caller cannot count on a signal still to
    // come.
    download->start();
    return download;
}
