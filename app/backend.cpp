#include "app/backend.h"

#include "account/apixqj.h"
#include "account/clientupdatecheck.h"
#include "app/droppedfiles.h"
#include "app/eula.h"
#include "app/startarguments.h"
#include "app/supportarchive.h"
#include "app/supportsnapshot.h"
#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/playersettings.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/crashreport.h"
#include "tasks/dorico/doricomodel.h"
#include "tasks/elicenser/elicenserlibmodel.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/queue/clientupdatetasks.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/transfers/additionalsdownload.h"
#include "tasks/transfers/transfertaskfactory.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <utility>

namespace {

void createCacheFolder(const QString &path, const char *failure)
{
    if (!QDir(path).exists() && !QDir().mkpath(path))
        spdlog::error("{}", failure);
}

const QString eulaHashKey = QStringLiteral("General/eulaHash");

// Whether path lies strictly below folder, links resolved.
bool isBelowFolder(const QString &path, const QString &folder)
{
    const QString inner = QFileInfo(path).canonicalFilePath();
    const QString outer = QFileInfo(folder).canonicalFilePath();
    return !inner.isEmpty() && !outer.isEmpty() && inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace

Backend::Backend(QObject *parent)
    : QObject(parent)
{
    QElapsedTimer initTimer;
    initTimer.start();

    // The web API client is the first child: the models use it from their constructors on.
    m_apiXQJ = new APIXQJ(this);
    m_apiXQJ->parts().update.setUpdater(std::make_unique<ClientUpdateTasks>());
    registerAdditionalsDownloads();
    m_additionalsModel = new AdditionalsModel(m_apiXQJ, this);
    m_doricoModel = new DoricoModel(m_apiXQJ, &m_catalogueLookup, this);
    m_downloadModel = new DownloadModel(m_apiXQJ, &m_catalogueLookup, this);
    m_downloadModel->parts().factories.setTaskFactory(
        std::make_unique<TransferTaskFactory>(m_apiXQJ, std::make_unique<InstallTaskFactory>()));
    m_elicenserLibModel = new ElicenserLibModel(this);
    m_productModel = new ProductModel(m_apiXQJ, this);
    m_catalogueLookup.setProductModel(m_productModel);

    // A sign-in starts the catalogue requests; a sign-out stops every task and empties the
    // models. Library downloads keep what they have: the popup before it promises that they
    // can be continued.
    connect(m_apiXQJ, &APIXQJ::loginSuccess, m_productModel, &ProductModel::loadProducts);
    connect(m_apiXQJ, &APIXQJ::logoutSuccess, this, [this] {
        m_downloadModel->parts().queue.endAll(true);
        resetAllModels();
    });
    // Deleted old-format library folders rebuild the players' databases.
    connect(m_elicenserLibModel, &ElicenserLibModel::elicenserLibsDeleted, m_productModel,
            &ProductModel::rebuildPlayerDatabase);
    // A finished library install or removal marks the product's Dorico endpoints.
    connect(m_downloadModel, &DownloadModel::libInstalledUninstalled, m_doricoModel,
            &DoricoModel::updateProductInstalled);

    // The models' catalogue requests, also answered directly as the signals' return values.
    connect(
        m_downloadModel, &DownloadModel::requestProductObject, m_productModel,
        [this](const QString &guid) { return m_productModel->getProductFromGuid(guid); }, Qt::DirectConnection);
    connect(
        m_downloadModel, &DownloadModel::requestProducts, m_productModel, [this] { return m_productModel->products(); },
        Qt::DirectConnection);
    connect(
        m_doricoModel, &DoricoModel::requestProducts, m_productModel, [this] { return m_productModel->products(); },
        Qt::DirectConnection);
    // The catalogue's selection feeds the bulk-task figures.
    connect(m_productModel, &ProductModel::selectionChanged, m_downloadModel, &DownloadModel::checkBulkTaskPossible);

    connect(m_productModel, &ProductModel::modelReadyChanged, this, &Backend::replayKeptArguments);
    // Downloads and installs an earlier run left unfinished are named once the catalogue is there.
    connect(m_productModel, &ProductModel::modelReadyChanged, this, [this] {
        if (catalogueReady())
            m_downloadModel->parts().ends.reportInterruptedTasks();
    });
    connect(m_additionalsModel, &AdditionalsModel::modelReadyChanged, this, [this] {
        if (m_keptAdditionalsName.isEmpty() || !additionalsReady())
            return;
        emit m_additionalsModel->openAdditionalViewFromName(std::exchange(m_keptAdditionalsName, {}));
    });

    // Outcomes of the headless start-up.
    connect(m_productModel, &ProductModel::updateNotificationClicked, this, [this] {
        if (!m_startupDone)
            m_windowWanted = true;
        checkStartupFinished();
    });
    connect(m_productModel, &ProductModel::updateNotificationDismissed, this, [this] {
        if (m_pendingUpdateChecks > 0)
            --m_pendingUpdateChecks;
        checkStartupFinished();
    });
    connect(m_apiXQJ, &APIXQJ::mqTokenSent, this, [this] {
        m_tokenHandOverPending = false;
        checkStartupFinished();
    });
    connect(m_apiXQJ, &APIXQJ::mqTokenInvalid, this, [this] {
        m_tokenHandOverPending = false;
        if (!m_startupDone)
            m_windowWanted = true;
        checkStartupFinished();
    });

    connect(&m_backgroundWatcher, &QFutureWatcherBase::finished, this, &Backend::onBackgroundJobFinished,
            Qt::QueuedConnection);
    m_supportArchiveJob = &Backend::buildSupportArchive;

    createCacheFolder(imageCachePath(), "Could not create image cache path");
    createCacheFolder(downloadCachePath(), "Could not create download cache path");

    m_gdprAccepted = isUsageDataCollectionEnabled();

    qDebug() << "Total Init Time:" << initTimer.elapsed();
}

Backend::Backend(Childless, QObject *parent)
    : QObject(parent)
{}

Backend::~Backend()
{
    // Only the program's own root object started the install helper.
    if (m_apiXQJ)
        InstallHelperClient::closeHelper();
    // A scan's result is of no use any more; the support archive cannot be stopped. Either
    // way the job ends before the program does.
    m_waitingJobs.clear();
    m_backgroundWatcher.disconnect(this);
    if (m_jobActive) {
        m_backgroundJob.cancel();
        m_backgroundJob.waitForFinished();
    }
}

// ---------------------------------------------------------------------------------------------
// Settings and small actions

void Backend::setGdprAccepted(bool value)
{
    if (value == m_gdprAccepted)
        return;
    m_gdprAccepted = value;
    emit gdprAcceptedChanged();
    if (!setUsageDataCollectionEnabled(value))
        spdlog::error("Could not store the usage-data consent");
}

void Backend::setDebugMode(bool value)
{
    if (!QFile::exists(debugMarkerPath()) || value == m_debugMode)
        return;
    m_debugMode = value;
    emit debugModeChanged();
    m_productModel->setDebugMode(value);
    m_productModel->refreshModel();
}

void Backend::resetAllModels()
{
    m_additionalsModel->clear();
    m_doricoModel->resetModel();
    m_downloadModel->clearTasks();
    m_elicenserLibModel->resetModel();
    m_productModel->clearModel();
}

void Backend::copyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

QString Backend::hasEULAChanged()
{
    const std::optional<app::EulaText> eula = app::readEula(app::builtInEulaPath());
    if (!eula)
        return {};
    m_eulaHash = eula->hash;
    if (QSettings().value(eulaHashKey).toString() == m_eulaHash)
        return {};
    return eula->text;
}

void Backend::acceptEULA()
{
    if (m_eulaHash.isEmpty())
        return;
    QSettings settings;
    settings.setValue(eulaHashKey, m_eulaHash);
    settings.sync();
}

void Backend::forceCrash()
{
    qDebug() << "Force Crash activated!";
    spdlog::default_logger()->flush();
    platform::sentry_set_transaction("forced crash");
    // SIGABRT: the crash handler writes its report, then the process ends.
    std::abort();
}

// ---------------------------------------------------------------------------------------------
// The background job: one folder scan or support archive at a time

void Backend::setSupportArchiveJob(SupportArchiveJob job)
{
    m_supportArchiveJob = std::move(job);
}

bool Backend::backgroundJobBusy() const
{
    return m_jobActive || !m_waitingJobs.isEmpty();
}

// A job that comes while another one runs waits for it; the main thread never blocks on it.
void Backend::runBackgroundJob(PendingJob job)
{
    m_waitingJobs.append(std::move(job));
    if (!m_jobActive)
        startNextBackgroundJob();
}

void Backend::startNextBackgroundJob()
{
    if (m_jobActive || m_waitingJobs.isEmpty())
        return;
    PendingJob job = m_waitingJobs.takeFirst();
    m_jobActive = true;
    emit openBusyPopup(job.popupText);
    m_backgroundDone = std::move(job.done);
    m_backgroundJob = job.start();
    m_backgroundWatcher.setFuture(m_backgroundJob);
}

void Backend::onBackgroundJobFinished()
{
    if (!m_jobActive)
        return;
    const QFuture<QStringList> job = m_backgroundJob;
    const auto done = std::exchange(m_backgroundDone, {});
    // The job counts as running while its result is handed on: the hand-over may run local
    // event loops, and a drop meanwhile waits.
    if (!job.isCanceled() && done)
        done(job.resultCount() > 0 ? job.result() : QStringList());
    m_jobActive = false;
    startNextBackgroundJob();
}

void Backend::cancelScanThread()
{
    m_downloadModel->parts().dropped.cancelDropOperation();
    m_waitingJobs.clear();
    if (m_jobActive)
        m_backgroundJob.cancel();
}

void Backend::createTroubleShootZip()
{
    runBackgroundJob({tr("Creating support file... Please wait."),
                      [this, job = m_supportArchiveJob] {
                          // The models are read here, on the main thread, and never by the job.
                          return QtConcurrent::run(job,
                                                   app::takeSupportSnapshot(m_apiXQJ, m_productModel, m_downloadModel));
                      },
                      [this](const QStringList &result) {
                          emit closeBusyPopup();
                          const QString archive = result.value(0);
                          if (archive.isEmpty()) {
                              spdlog::error("Could not create the support file: {}", result.value(1).toStdString());
                              emit openCustomPopup(tr("The support file could not be created.") + QLatin1Char('\n')
                                                   + result.value(1));
                              return;
                          }
                          QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(archive).absolutePath()));
                          // Without a file manager nothing else would say where it went.
                          emit openCustomPopup(tr("The support file was saved as:") + QLatin1Char('\n')
                                               + QDir::toNativeSeparators(archive));
                      }});
}

QStringList Backend::buildSupportArchive(const app::SupportSnapshot &snapshot)
{
    const app::SupportArchiveResult result = app::writeSupportArchive(snapshot);
    if (result.archivePath.isEmpty())
        return {QString(), result.error};
    return {result.archivePath};
}

// ---------------------------------------------------------------------------------------------
// Dropped files and folders

void Backend::openFile(const QList<QUrl> &paths)
{
    // In debug mode a single setup ("exe" or "zip") becomes a software install task at once.
    if (paths.size() == 1 && m_debugMode) {
        const QFileInfo file(paths.first().toLocalFile());
        if (file.isFile() && (file.suffix() == QLatin1String("zip") || file.suffix() == QLatin1String("exe"))) {
            m_downloadModel->installSoftwareFile(file.absoluteFilePath());
            return;
        }
    }
    runBackgroundJob(
        {tr("Scanning content... This can take several minutes!\nIMPORTANT: Do not interrupt the scan process."),
         [paths] { return app::startDropScan(paths); }, [this](const QStringList &found) { handleScanResult(found); }});
}

void Backend::handleScanResult(const QStringList &found)
{
    const app::DroppedFiles sorted = app::sortDroppedFiles(found);
    QList<QPair<QString, QString>> pairs;
    // Metainfo files lead to their package information, VKS archives to their description; each
    // runs to its end (or is cancelled with the busy popup) before the next.
    for (const QString &path : std::as_const(sorted.torrentFiles)) {
        const QString info = m_downloadModel->runTorrentFile(path);
        if (info.isEmpty())
            spdlog::error("No package information from {}", path.toStdString());
        else
            pairs.append({path, info});
    }
    // An VKS package is installed from the ".zip" copy of the dropped file; the folder it was
    // unpacked into for its description goes once the catalogue has read that.
    QStringList unpacked;
    for (const QString &path : std::as_const(sorted.vksArchives)) {
        QString archive;
        const QString description = m_downloadModel->unpackVksFile(path, &archive);
        if (description.isEmpty()) {
            spdlog::error("No package description in {}", path.toStdString());
            continue;
        }
        pairs.append({archive, description});
        unpacked.append(QFileInfo(description).absolutePath());
    }
    for (const QString &descriptor : sorted.descriptors)
        pairs.append({descriptor, descriptor});
    m_productModel->handleDroppedFiles(pairs);
    for (const QString &folder : std::as_const(unpacked)) {
        if (isBelowFolder(folder, downloadCachePath()))
            QDir(folder).removeRecursively();
    }
    emit closeBusyPopup();
}

// ---------------------------------------------------------------------------------------------
// Start arguments

// modelReady is set when a load starts (it guards against a second load); the catalogue is
// only usable once the load has ended.
bool Backend::catalogueReady() const
{
    return m_productModel->modelReady() && !m_productModel->modelLoading();
}

bool Backend::additionalsReady() const
{
    return m_additionalsModel->modelReady() && !m_additionalsModel->modelLoading();
}

void Backend::setStartupWaitTimes(std::chrono::milliseconds limit, std::chrono::milliseconds settle)
{
    m_startupLimit = limit;
    m_startupSettle = settle;
}

bool Backend::handleArguments(const QStringList &arguments)
{
    const bool seenBefore = m_argumentsSeen;
    m_argumentsSeen = true;
    spdlog::debug("{}{}", seenBefore ? "App Args SI: " : "App Args: ", app::argumentsForLog(arguments).toStdString());

    bool windowArgument = false;
    bool headlessArgument = false;
    for (const QString &raw : arguments) {
        const app::StartArgument argument = app::parseStartArgument(raw, {m_startupDone, seenBefore});
        windowArgument = windowArgument || app::needsWindow(argument.kind);
        headlessArgument = headlessArgument || app::isHeadless(argument.kind);
        switch (argument.kind) {
        case app::ArgumentKind::ProductLink:
            if (catalogueReady())
                m_productModel->openProductsFromLink(argument.productIds);
            else
                m_keptProductIds = argument.productIds;
            break;
        case app::ArgumentKind::AdditionalsLink:
            if (additionalsReady())
                emit m_additionalsModel->openAdditionalViewFromName(argument.value);
            else
                m_keptAdditionalsName = argument.value;
            break;
        case app::ArgumentKind::UpdateCheck:
            if (!m_startupDone)
                ++m_pendingUpdateChecks;
            m_productModel->checkSoftwareUpdates(argument.value);
            break;
        case app::ArgumentKind::TokenRequest:
            if (!m_startupDone && !m_tokenHandOverPending) {
                m_tokenHandOverPending = true;
                m_apiXQJ->provideMQAccessTokenFromExt();
            }
            break;
        case app::ArgumentKind::SignInRedirect: m_apiXQJ->passAuthCallback(argument.text); break;
        case app::ArgumentKind::PackageFile:
            if (catalogueReady())
                openFile({QUrl::fromLocalFile(argument.value)});
            else
                m_keptPackagePath = argument.value;
            break;
        case app::ArgumentKind::Other:
            if (argument.refusedPackage)
                spdlog::warn("Package argument ignored: not an existing local file given as a path: {}",
                             argument.text.toStdString());
            break;
        }
    }

    if (!m_startupDone) {
        if (windowArgument)
            m_windowWanted = true;
        // A later instance while the first call still waits.
        if (seenBefore) {
            checkStartupFinished();
            return true;
        }
        if (!m_windowWanted && headlessArgument) {
            if (m_pendingUpdateChecks > 0 || m_tokenHandOverPending) {
                QTimer limit;
                limit.setSingleShot(true);
                limit.setTimerType(Qt::PreciseTimer);
                connect(&limit, &QTimer::timeout, &m_startupLoop, &QEventLoop::quit);
                limit.start(m_startupLimit);
                m_startupLoop.exec();
            }
            if (!m_windowWanted)
                return false;
        }
        m_startupDone = true;
        return true;
    }
    if (windowArgument)
        emit putWindowOnTop();
    return true;
}

void Backend::checkStartupFinished()
{
    if (!m_startupLoop.isRunning())
        return;
    if (m_windowWanted) {
        m_startupLoop.quit();
        return;
    }
    if (m_pendingUpdateChecks > 0 || m_tokenHandOverPending)
        return;
    QTimer::singleShot(m_startupSettle, &m_startupLoop, [this] {
        if (m_windowWanted || (m_pendingUpdateChecks == 0 && !m_tokenHandOverPending))
            m_startupLoop.quit();
    });
}

void Backend::replayKeptArguments()
{
    if (!catalogueReady())
        return;
    if (!m_keptProductIds.isEmpty())
        m_productModel->openProductsFromLink(std::exchange(m_keptProductIds, {}));
    if (!m_keptPackagePath.isEmpty())
        openFile({QUrl::fromLocalFile(std::exchange(m_keptPackagePath, {}))});
    if (m_keptAdditionalsName.isEmpty())
        return;
    if (additionalsReady())
        emit m_additionalsModel->openAdditionalViewFromName(std::exchange(m_keptAdditionalsName, {}));
    else
        m_additionalsModel->createModel();
}
