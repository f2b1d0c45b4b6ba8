/*
 * Declares a QObject test class whose private slots QtTest runs one by one against a shared
 * fixture. The fixture is set up before and torn down after each slot, so products, tasks and
 * recorded requests do not carry over.
 */
#pragma once

// The product actions of the task list: the test class and its task kinds; the tests are in
// tst_downloadactions.cpp and tst_downloadactions_rollback.cpp.

#include "catalogue/catalogueconfig.h"
#include "tasks/queue/storagemanagement.h"
#include "tests/tasks/catalogfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace catalogfixture;

// Three passes, because handling one event can post another or schedule a delete. DeferredDelete
// is named explicitly, as a plain sendPostedEvents call outside an event loop leaves such events
// waiting.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Constants at namespace scope have internal linkage, so several source files can include them
// without clashing.
const TaskOrigin Torrent = TaskOrigin::TorrentDownload;
const TaskOrigin Http = TaskOrigin::FileDownload;
const TaskOrigin LibInstall = TaskOrigin::LibInstall;
const TaskOrigin VksInstall = TaskOrigin::VKSInstall;
const TaskOrigin LibUninstall = TaskOrigin::LibUninstall;
const TaskOrigin SoftUninstall = TaskOrigin::SoftUninstall;

class TstDownloadActions : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.setUp(); }
    void cleanup()
    {
        f.tearDown();
        // A task still alive after tearDown fails the test that created it.
        QCOMPARE(FakeTask::liveCount(), 0);
    }

    void installLibraryComponentRules_data();
    void installLibraryComponentRules();
    void replacementIsRemovedFirst();
    void trumpetVolumesGoBeforeTheInstall();
    void dependencies();
    void dependencyCycleEnds();
    void vksDependencies_data();
    void vksDependencies();
    void softwareCompanions_data();
    void softwareCompanions();
    void chosenBuildOfTheCompanion();
    void reInstallSpace_data();
    void reInstallSpace();
    void reInstallSoftware();
    void uninstall();
    void moveAndCopySpace_data();
    void moveAndCopySpace();
    void rollBack();
    void failedRollBackGivesTheStateBack();
    void libraryFollowUpQueuesTheUpdate();
    void wholeCatalogueActions();

private:
    Fixture f;
};
