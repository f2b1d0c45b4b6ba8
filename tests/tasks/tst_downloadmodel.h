/*
 * Declares one Qt Test class whose test functions are spread over two source files, with the
 * helpers both use. Qt Test runs the private slots in the order of their declaration, with
 * initTestCase and cleanupTestCase around the whole run and init and cleanup around each function
 * or data row. The members hold the paths of the run and the objects of the current test.
 */
#pragma once

// The task list and its lanes: the test class and its fake tasks; the tests are in
// tst_downloadmodel.cpp and tst_downloadmodel_figures.cpp.

#include "base/constants.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "platform/volumes.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storagemanagement.h"
#include "tests/support/faketask.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// Decimal, not 1024 based, and 64 bits wide, so that products such as 93 * GB do not overflow an
// int.
constexpr qint64 GB = 1000LL * 1000 * 1000;

// Gives null for null and for an object of another class, so checking the result also checks that
// the list holds a fake task.
inline FakeTask *fake(QObject *object)
{
    return qobject_cast<FakeTask *>(object);
}

// The task list and its lanes, driven with fake tasks through the factory seam. Handlers are
// queued: each step lets the event loop deliver them, nothing sleeps.
class tst_DownloadModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lanesAreExclusiveAndIndependent();
    // Qt Test calls a slot with the suffix _data to fill the rows for the function of the same
    // name and does not count it as a test.
    void finishedDownloadIsReplacedByItsInstall_data();
    void finishedDownloadIsReplacedByItsInstall();
    void downloadOnlyStaysInItsRow();
    void vksArchiveIsRenamedBeforeItsInstall();
    void failedRenameEndsTheDownloadWithAnError();
    void cancelAllByState();
    void handlerAfterRemovalDoesNothing();
    void removingTheRunningTaskHandsTheLaneOn();
    void failureOfAnyInstallKindFreesTheLane();
    void retryQueuesTheTaskAgain();
    void reservationsAreReleasedAtTheEnd();
    void cacheFilesAreTouchedOnlyForGuidIds();
    void tickTimerRunsWhileAnyLaneRuns();
    void speedGraphWrittenFromQmlGoesLiveAgain();
    void startMessages();
    void speedHistoryKeeps250Values();
    void overallFigures();
    void emptyListShowsFullProgress();
    void speedLimitReachesEveryTask();
    void clearingTheListKeepsTasksThatStillRun();
    void logoutWithRunningTasks();
    void signOutInterruptsRunningDownloads();
    void unfinishedTasksAreNamedAtTheNextStart_data();
    void unfinishedTasksAreNamedAtTheNextStart();

private:
    ProductObject *product(const QString &id, const QString &name, ProductType::Value type = ProductType::KALibrary);
    ComponentObject *component(const QString &id, const QString &name, qint64 downloadBytes = 0,
                               qint64 installBytes = 0);
    TaskRequest request(TaskOrigin origin, ProductObject *p = nullptr, ComponentObject *c = nullptr);
    void settle();

    QString m_volume;
    QString m_downloads;
    QString m_installs;
    DownloadModel *m_model = nullptr;
    // Owned by the model's parts, not by this class.
    FakeTaskFactory *m_factory = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
    // Parent of the products and components of a test.
    QObject *m_catalogue = nullptr;
};
