#pragma once

#include "app/productmodellookup.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class AdditionalsModel;
class APIXQJ;
class DoricoModel;
class DownloadModel;
class ElicenserLibModel;
class ProductModel;
namespace app {
struct SupportSnapshot;
}
Q_MOC_INCLUDE("account/apixqj.h")
Q_MOC_INCLUDE("catalogue/additionalsmodel.h")
Q_MOC_INCLUDE("catalogue/productmodel.h")
Q_MOC_INCLUDE("tasks/dorico/doricomodel.h")
Q_MOC_INCLUDE("tasks/queue/downloadmodel.h")
Q_MOC_INCLUDE("tasks/elicenser/elicenserlibmodel.h")

// The QML root object "backend": creates and owns the web API client and the list models,
// wires them to each other, serves the start arguments and dropped files, and offers QML the
// actions that belong to no model. One instance, on the main thread.
class Backend : public QObject
{
    Q_OBJECT
    // The children never change; their change signals exist for QML bindings only.
    Q_PROPERTY(APIXQJ *apiXQJ READ apiXQJ NOTIFY apiXQJChanged)
    Q_PROPERTY(AdditionalsModel *additionalsModel READ additionalsModel NOTIFY additionalsModelChanged)
    Q_PROPERTY(DoricoModel *doricoModel READ doricoModel NOTIFY doricoModelChanged)
    Q_PROPERTY(DownloadModel *downloadModel READ downloadModel NOTIFY downloadModelChanged)
    Q_PROPERTY(ElicenserLibModel *elicenserLibModel READ elicenserLibModel NOTIFY elicenserLibModelChanged)
    Q_PROPERTY(ProductModel *productModel READ productModel NOTIFY productModelChanged)
    Q_PROPERTY(bool gdprAccepted READ gdprAccepted WRITE setGdprAccepted NOTIFY gdprAcceptedChanged)
    Q_PROPERTY(bool debugMode READ debugMode WRITE setDebugMode NOTIFY debugModeChanged)

public:
    explicit Backend(QObject *parent = nullptr);
    // Asks the install helper to end, stops and waits for a background job, then the children
    // go in creation order.
    ~Backend() override;

    APIXQJ *apiXQJ() const { return m_apiXQJ; }
    AdditionalsModel *additionalsModel() const { return m_additionalsModel; }
    DoricoModel *doricoModel() const { return m_doricoModel; }
    DownloadModel *downloadModel() const { return m_downloadModel; }
    ElicenserLibModel *elicenserLibModel() const { return m_elicenserLibModel; }
    ProductModel *productModel() const { return m_productModel; }

    bool gdprAccepted() const { return m_gdprAccepted; }
    // Also the Kalrion player's usage-data setting.
    void setGdprAccepted(bool value);
    bool debugMode() const { return m_debugMode; }
    // Only with the debug marker file present; each change reloads the catalogue.
    void setDebugMode(bool value);

    // Files and folders dropped on the window, chosen as a folder, or named as a package file:
    // scanned on the thread pool behind the busy popup and handed to the catalogue.
    Q_INVOKABLE void openFile(const QList<QUrl> &paths);
    // The support archive on the desktop, behind the busy popup: the program's state is copied
    // when the job starts, the job runs on the thread pool. When the archive was made the desktop
    // is opened in the file browser; when it was not, openCustomPopup says so.
    Q_INVOKABLE void createTroubleShootZip();
    // Cancel of the busy popup: stops the running background job and drops any waiting one.
    Q_INVOKABLE void cancelScanThread();
    Q_INVOKABLE void copyTextToClipboard(const QString &text);
    // The licence text when it changed since the user last accepted it, else empty.
    Q_INVOKABLE QString hasEULAChanged();
    // Stores the hash of the text that hasEULAChanged read; nothing before that.
    Q_INVOKABLE void acceptEULA();
    // Ends the process abnormally, recorded as a crash.
    Q_INVOKABLE void forceCrash();

    // Serves start arguments: the process's own at start-up, then each message of a later
    // instance. False only when the first call served a headless run that needs no window;
    // such a call may wait in a nested event loop until its outcomes arrived.
    bool handleArguments(const QStringList &arguments);

    // What handleArguments keeps while the catalogue loads.
    QStringList keptProductIds() const { return m_keptProductIds; }
    QString keptPackagePath() const { return m_keptPackagePath; }
    QString keptAdditionalsName() const { return m_keptAdditionalsName; }

    // The bound of the headless wait (60000 ms) and the settling time after an outcome (500 ms).
    void setStartupWaitTimes(std::chrono::milliseconds limit, std::chrono::milliseconds settle);

    // The scan or support archive of the busy popup runs, or waits to run.
    bool backgroundJobBusy() const;
    // The support archive's job; tests put their own in place. Runs on a pool thread with the
    // snapshot taken on the main thread, and returns the archive's path, or an empty path
    // followed by the reason it failed.
    using SupportArchiveJob = std::function<QStringList(const app::SupportSnapshot &)>;
    void setSupportArchiveJob(SupportArchiveJob job);

public slots:
    // After a sign-out: every model emptied, the product model last.
    void resetAllModels();
    // Ends the headless wait once nothing is pending (after a short settling time).
    void checkStartupFinished();

protected:
    // A root object without children, for doubles in tests of the views: no web API client,
    // no models, no install helper.
    struct Childless
    {};
    Backend(Childless, QObject *parent);

signals:
    void apiXQJChanged();
    void additionalsModelChanged();
    void doricoModelChanged();
    void downloadModelChanged();
    void elicenserLibModelChanged();
    void productModelChanged();
    void gdprAcceptedChanged();
    void debugModeChanged();
    // QML shows, raises and activates the window.
    void putWindowOnTop();
    void openBusyPopup(const QString &message);
    void closeBusyPopup();
    // A message for the custom popup (where the support archive went, or why it was not made).
    void openCustomPopup(const QString &message);

private:
    struct PendingJob
    {
        QString popupText;
        std::function<QFuture<QStringList>()> start;
        std::function<void(const QStringList &)> done;
    };

    static QStringList buildSupportArchive(const app::SupportSnapshot &snapshot);
    void runBackgroundJob(PendingJob job);
    void startNextBackgroundJob();
    void onBackgroundJobFinished();
    void handleScanResult(const QStringList &found);
    void replayKeptArguments();
    bool catalogueReady() const;
    bool additionalsReady() const;

    APIXQJ *m_apiXQJ = nullptr;
    AdditionalsModel *m_additionalsModel = nullptr;
    DoricoModel *m_doricoModel = nullptr;
    DownloadModel *m_downloadModel = nullptr;
    ElicenserLibModel *m_elicenserLibModel = nullptr;
    ProductModel *m_productModel = nullptr;
    // The tasks' view of the catalogue; it answers once the product model exists.
    ProductModelLookup m_catalogueLookup;
    bool m_gdprAccepted = false;
    bool m_debugMode = false;
    QString m_eulaHash;

    // At most one background job (folder scan or support archive) runs; later ones wait here.
    QFuture<QStringList> m_backgroundJob;
    QFutureWatcher<QStringList> m_backgroundWatcher;
    bool m_jobActive = false;
    std::function<void(const QStringList &)> m_backgroundDone;
    QList<PendingJob> m_waitingJobs;
    SupportArchiveJob m_supportArchiveJob;

    QString m_keptPackagePath;
    QStringList m_keptProductIds;
    QString m_keptAdditionalsName;
    QEventLoop m_startupLoop;
    std::chrono::milliseconds m_startupLimit{60000};
    std::chrono::milliseconds m_startupSettle{500};
    bool m_argumentsSeen = false;
    bool m_startupDone = false;
    bool m_windowWanted = false;
    int m_pendingUpdateChecks = 0;
    bool m_tokenHandOverPending = false;
};
