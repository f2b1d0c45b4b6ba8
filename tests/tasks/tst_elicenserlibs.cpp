// The clean-up of old-format library folders: the scan over fixture trees, the model behind
// the two views (selection, cancel, a scan that waits for an abandoned one), and the deletion
// task's scope.
#include "catalogue/objectmodel.h"
#include "tasks/elicenser/elicenserlibfiles.h"
#include "tasks/elicenser/elicenserlibmodel.h"
#include "tasks/elicenser/elicenserlibobject.h"
#include "tasks/elicenser/elicenserlibuninstaller.h"
#include "tests/support/fakeservice/cataloguedata.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <atomic>

using elicenser::FoundFolder;

namespace {

// The ZO libraries' list of the fixtures.
bool listedName(const QString &name)
{
    // The comparison is exact, case included. keys.Dat is on the list but is still expected to be
    // passed over by scan and deletion, which accept the endings .dat and .DAT and not a mixed
    // spelling.
    return name == QLatin1String("strings_a.dat") || name == QLatin1String("BRASS.DAT")
        || name == QLatin1String("keys.Dat");
}

QString root()
{
    // A folder of its own below the test root, returned without a trailing slash; the callers add
    // one before a relative path.
    return testsupport::testRoot() + QStringLiteral("/scan");
}

void makeFiles(const QStringList &relative)
{
    // One byte is enough as content, since the expected results follow from the file names and
    // folders alone.
    for (const QString &path : relative)
        testsupport::writeFileBytes(root() + QLatin1Char('/') + path, "x");
}

QList<FoundFolder> found(const QList<QPair<QString, bool>> &relative)
{
    QList<FoundFolder> folders;
    // An empty path stands for the scanned folder itself and must not leave a slash at the end, or
    // the comparison would fail. The flag is true for a Kalrion folder.
    for (const auto &[path, kalrion] : relative)
        folders.append({path.isEmpty() ? root() : root() + QLatin1Char('/') + path, kalrion});
    return folders;
}

QStringList rowPaths(const ElicenserLibModel &model)
{
    // Keeps the row order, so comparing the result checks the sorting as well as the contents.
    QStringList paths;
    for (QObject *object : model.eliViewModel()->objects())
        paths.append(qobject_cast<ElicenserLibObject *>(object)->fullPath());
    return paths;
}

ElicenserLibObject *row(const ElicenserLibModel &model, int index)
{
    // Rows are addressed by their position in the sorted list. Look them up again after a new
    // scan, because createModel() empties the list.
    return qobject_cast<ElicenserLibObject *>(model.eliViewModel()->get(index));
}

} // namespace

// Lets the list serve as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<FoundFolder>)

class tst_ElicenserLibs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, so folders of an earlier row are not found by the next one.
    void init() { testsupport::resetTestRoot(); }

    void scan_data()
    {
        // Paths in both columns are relative to root(), and the expected folders are compared in
        // order.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<FoundFolder>>("expected");

        // Lib and Lib/Sub each hold two matching files but are listed once. Apple is created last
        // and still comes first, so the order is that of the paths, not of creation.
        QTest::newRow("nested folders, each once, parents first")
            << QStringList{"Lib/strings_a.dat",      "Lib/BRASS.DAT",
                           "Lib/Sub/one.xqkavolume", "Lib/Sub/Deeper/strings_a.dat",
                           "Lib/Sub/two.xqkavolume", "Apple/one.xqkavolume"}
            << found({{"Apple", true}, {"Lib", false}, {"Lib/Sub", true}, {"Lib/Sub/Deeper", false}});
        // A is not on the list, B has a mixed-case ending, C differs from strings_a.dat in case,
        // and D goes on after .dat. That leaves E.
        QTest::newRow("unlisted and mixed-case data files are passed over")
            << QStringList{"A/other.dat", "B/keys.Dat", "C/Strings_A.dat", "D/strings_a.dat.bak", "E/strings_a.dat"}
            << found({{"E", false}});
        // Just B ends in exactly .xqkavolume: A is in upper case, C lacks the dot, and D has more
        // after the suffix.
        QTest::newRow("volume suffix is exact, the pattern is not")
            << QStringList{"A/x.XQKAVOLUME", "B/x.xqkavolume", "C/xqkavolume", "D/x.xqkavolume.part"}
            << found({{"B", true}});
        // One entry is expected, not two, and the volume file decides its kind.
        QTest::newRow("a folder of both kinds is a Kalrion folder")
            << QStringList{"Mixed/strings_a.dat", "Mixed/v.xqkavolume"} << found({{"Mixed", true}});
        // A leading dot hides a file or a folder: A has no visible volume, and .hidden is not
        // entered although its volume file has a plain name.
        QTest::newRow("hidden files and folders are passed over")
            << QStringList{"A/.x.xqkavolume", ".hidden/x.xqkavolume", "B/x.xqkavolume"} << found({{"B", true}});
        QTest::newRow("the chosen folder itself") << QStringList{"x.xqkavolume"} << found({{"", true}});
        QTest::newRow("nothing") << QStringList{"A/readme.txt"} << QList<FoundFolder>();
    }

    void scan()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<FoundFolder>, expected);
        makeFiles(files);
        const QList<FoundFolder> result = elicenser::scanForLibraryFolders(root(), listedName, {});
        // Printed before the comparison, because a failing QCOMPARE leaves the function at once.
        if (result != expected) {
            for (const FoundFolder &f : result)
                qWarning() << f.path << f.kalrion;
        }
        QCOMPARE(result, expected);
    }

    // A linked folder is not followed (no loops, nothing outside the chosen folder).
    void scanDoesNotFollowLinks()
    {
        makeFiles({"Lib/x.xqkavolume"});
        // If links were followed, the volume in Lib would be reported a second time under Link.
        QVERIFY(QFile::link(root() + QStringLiteral("/Lib"), root() + QStringLiteral("/Link")));
        // Points from inside Lib back to the scanned folder. Following it would lead through
        // Lib/Loop/Lib/Loop without end.
        QVERIFY(QFile::link(root(), root() + QStringLiteral("/Lib/Loop")));
        QCOMPARE(elicenser::scanForLibraryFolders(root(), listedName, {}), found({{"Lib", true}}));
    }

    // The model lists what a scan found, every row selected, and opens the list view.
    void scanFillsTheList()
    {
        makeFiles({"Zo/strings_a.dat", "Ka/a.xqkavolume", "Ka/Zo2/BRASS.DAT"});
        ElicenserLibModel model;
        // Puts the fixture names in place of the built-in list. This has to happen before
        // createModel(), which starts the scan.
        model.setZoFileList(listedName);
        // Warnings only: the rows carry their object under every role, the display role too.
        QAbstractItemModelTester tester(model.eliViewModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy busy(&model, &ElicenserLibModel::openBusyPopup);
        QSignalSpy closed(&model, &ElicenserLibModel::closeBusyPopup);
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        QSignalSpy message(&model, &ElicenserLibModel::openCustomPopup);

        model.createModel(QUrl::fromLocalFile(root()));
        // Counted without running the event loop, so the busy popup has to be requested before
        // createModel() returns.
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy.first().first().toString(),
                 QStringLiteral("Searching eLicenser libraries... This can take several minutes!\n"
                                "IMPORTANT: Do not interrupt the scan process."));
        // wait() looks for a new emission and would miss one made inside createModel(). It relies
        // on the result being delivered through the event loop.
        QVERIFY(view.wait(10000));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(message.size(), 0);
        // Ka/Zo2 sorts directly behind its parent Ka and before Zo; the row numbers used below
        // depend on this order.
        QCOMPARE(rowPaths(model), (QStringList{root() + "/Ka", root() + "/Ka/Zo2", root() + "/Zo"}));
        QCOMPARE(row(model, 0)->folderName(), QStringLiteral("Ka"));
        QCOMPARE(row(model, 0)->kalrionLib(), true);
        // The kind belongs to each folder by itself: Ka/Zo2 is a ZO folder although it lies in a
        // Kalrion one.
        QCOMPARE(row(model, 1)->kalrionLib(), false);
        for (int i = 0; i < 3; ++i)
            QVERIFY(row(model, i)->enabled());

        // One player line at a time.
        model.selectElicenserZO(false);
        // Row 0 is the Kalrion folder and keeps its selection; rows 1 and 2 are the ZO folders
        // that were switched off.
        QCOMPARE(row(model, 0)->enabled(), true);
        QCOMPARE(row(model, 1)->enabled(), false);
        QCOMPARE(row(model, 2)->enabled(), false);
        model.selectElicenserKA(false);
        QCOMPARE(row(model, 0)->enabled(), false);
        model.selectElicenserZO(true);
        QCOMPARE(row(model, 2)->enabled(), true);
        // Switching the ZO rows back on must not bring back the Kalrion row, which was switched
        // off separately.
        QCOMPARE(row(model, 0)->enabled(), false);

        // A new scan starts with an empty list.
        testsupport::resetTestRoot();
        makeFiles({"Other/b.xqkavolume"});
        model.createModel(QUrl::fromLocalFile(root()));
        // Checked before the event loop runs again, so the rows of the first scan have to be gone
        // by the time createModel() returns.
        QCOMPARE(model.eliViewModel()->size(), 0);
        QVERIFY(view.wait(10000));
        QCOMPARE(rowPaths(model), QStringList{root() + "/Other"});
    }

    // The built-in list names the old-format data files of this system's own ZO libraries
    // (those of the test double's catalogue): a folder of them is found and cleaned, other
    // ".dat" files are passed over.
    void builtInListFindsTheCatalogueZoLibraries()
    {
        // Gathers the expected data file names from the catalogue itself, so the test follows the
        // catalogue when its ZO libraries change.
        QStringList names;
        const QJsonArray series = QJsonDocument::fromJson(fakeservice::smallCatalogue().productsInfo)
                                      .object()
                                      .value(QLatin1String("Series"))
                                      .toArray();
        for (const QJsonValue &line : series) {
            for (const QJsonValue &product : line.toObject().value(QLatin1String("Products")).toArray()) {
                if (product.toObject().value(QLatin1String("ProductType")).toString() != QLatin1String("LibraryTypeZ"))
                    continue;
                // The first component, its first subcomponent and its first related file are
                // taken. at(0) on an empty array gives an undefined value, so a missing level ends
                // as an empty string, which the suffix check below rejects.
                const QJsonObject component =
                    product.toObject().value(QLatin1String("Components")).toArray().at(0).toObject();
                const QString volume = component.value(QLatin1String("SubComponents"))
                                           .toArray()
                                           .at(0)
                                           .toObject()
                                           .value(QLatin1String("RelatedFiles"))
                                           .toArray()
                                           .at(0)
                                           .toString();
                // ".zovolume" has 9 characters, so name.zovolume becomes name.dat. A value with a
                // slash is left out, since the names are placed directly in one fixture folder.
                if (volume.endsWith(QLatin1String(".zovolume")) && !volume.contains(QLatin1Char('/')))
                    names.append(volume.chopped(9) + QStringLiteral(".dat"));
            }
        }
        // Two names are needed, because at(0) and at(1) are read next.
        QVERIFY(names.size() >= 2);
        makeFiles({"Old ZO/" + names.at(0), "Old ZO/" + names.at(1), "Old ZO/notes.dat", "Other/unknown.dat"});

        // setZoFileList() is not called on this model, so the built-in list is the one in use.
        ElicenserLibModel model;
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        model.createModel(QUrl::fromLocalFile(root()));
        QVERIFY(view.wait(10000));
        QCOMPARE(rowPaths(model), QStringList{root() + "/Old ZO"});
        QCOMPARE(row(model, 0)->kalrionLib(), false);

        QSignalSpy deleted(&model, &ElicenserLibModel::elicenserLibsDeleted);
        QVERIFY(model.deleteElicenserLibs());
        QVERIFY(deleted.wait(10000));
        // notes.dat has the right ending but is not on the list. It stays, and so the folder
        // around it stays as well.
        QCOMPARE(testsupport::filesBelow(root()), (QStringList{"Old ZO/notes.dat", "Other/unknown.dat"}));
    }

    void scanThatFindsNothing()
    {
        // A .dat file that is not on the list, so the scan has a candidate to turn down.
        makeFiles({"A/other.dat"});
        ElicenserLibModel model;
        model.setZoFileList(listedName);
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        QSignalSpy message(&model, &ElicenserLibModel::openCustomPopup);
        model.createModel(QUrl::fromLocalFile(root()));
        // The message takes the place of the list view; waiting for it also makes sure the scan is
        // over before the view count is checked.
        QVERIFY(message.wait(10000));
        QCOMPARE(message.first().first().toString(),
                 QStringLiteral("There were no eLicenser protected libraries found in the chosen location."));
        QCOMPARE(view.size(), 0);
        QCOMPARE(model.eliViewModel()->size(), 0);
    }

    // Cancel, then a new scan at once: the main thread goes on, the new scan starts only after
    // the abandoned one has ended, and only its result is shown.
    void newScanWaitsForTheAbandonedOne()
    {
        // First/Sub/strings_a.dat would raise the call count to 2 if the abandoned scan went on.
        // Second has no data file, and the final count of 1 shows that the list is not asked about
        // its volume.
        makeFiles({"First/strings_a.dat", "First/Sub/strings_a.dat", "Second/x.xqkavolume"});
        // "entered" tells the test that the scan has reached the callback, and "release" holds it
        // there until the test lets go.
        QSemaphore entered;
        QSemaphore release;
        // Atomic because the callback runs on the scan's thread while the test reads the counter
        // on the main one.
        std::atomic<bool> blocking{true};
        std::atomic<int> calls{0};
        // Declared after the semaphores and atomics and so destroyed before them, which keeps the
        // references captured by the callback valid as long as the model exists.
        ElicenserLibModel model;
        model.setZoFileList([&](const QString &name) {
            ++calls;
            // exchange() returns true for the first call alone, so later calls pass without
            // blocking.
            if (blocking.exchange(false)) {
                entered.release();
                release.acquire();
            }
            return listedName(name);
        });
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        QSignalSpy message(&model, &ElicenserLibModel::openCustomPopup);

        model.createModel(QUrl::fromLocalFile(root() + QStringLiteral("/First")));
        // Cancelling makes sense once the first scan is really under way; the timeout keeps a scan
        // that never starts from hanging the test.
        QVERIFY(entered.tryAcquire(1, 10000));
        model.cancelScanThread();
        model.createModel(QUrl::fromLocalFile(root() + QStringLiteral("/Second")));
        // Busy for two reasons: the abandoned scan still sits in the callback, and the new one
        // waits behind it.
        QVERIFY(model.scanBusy());
        QTest::qWait(50);
        QCOMPARE(calls.load(), 1); // the second scan has not started
        release.release();

        QVERIFY(view.wait(10000));
        QCOMPARE(rowPaths(model), QStringList{root() + "/Second"});
        // A single view signal and no message mean that the abandoned scan reported neither a list
        // nor an empty result.
        QCOMPARE(view.size(), 1);
        QCOMPARE(message.size(), 0);
        // The abandoned scan stopped at its next folder: its subfolder was never visited.
        QCOMPARE(calls.load(), 1);
        QVERIFY(!model.scanBusy());
    }

    // A cancelled scan shows nothing and keeps the list empty.
    void cancelledScanShowsNothing()
    {
        makeFiles({"A/x.xqkavolume"});
        QSemaphore entered;
        QSemaphore release;
        ElicenserLibModel model;
        model.setZoFileList([&](const QString &) {
            // Each call blocks here until a permit is there, so the cancel is certain to arrive
            // while the scan is running.
            entered.release();
            release.acquire();
            return true;
        });
        // The callback is asked about data files, so without this one the scan would end without
        // stopping there.
        makeFiles({"A/strings_a.dat"});
        QSignalSpy closed(&model, &ElicenserLibModel::closeBusyPopup);
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        QSignalSpy message(&model, &ElicenserLibModel::openCustomPopup);
        model.createModel(QUrl::fromLocalFile(root()));
        QVERIFY(entered.tryAcquire(1, 10000));
        model.cancelScanThread();
        // Ten permits are more than one file needs, so a further call of the callback cannot block
        // the scan again.
        release.release(10);
        // Polls while running the event loop, which gives a wrongly reported result the chance to
        // arrive before the counts are read.
        QTRY_VERIFY_WITH_TIMEOUT(!model.scanBusy(), 10000);
        // No count can be negative, so a sum of 0 means none of the three signals came. Cancelling
        // does not request the closing of the busy popup either.
        QCOMPARE(view.size() + message.size() + closed.size(), 0);
        QCOMPARE(model.eliViewModel()->size(), 0);
    }

    // Only the matching files directly in each chosen folder go; a folder left without any
    // entry goes too. Unchosen folders are untouched.
    void deletionScope()
    {
        makeFiles({"Zo/strings_a.dat", "Zo/BRASS.DAT", "Zo/keys.Dat", "Zo/other.dat", "Zo/readme.txt",
                   "Zo/Sub/strings_a.dat", "Ka/a.xqkavolume", "Ka/b.xqkavolume", "Hidden/a.xqkavolume", "Hidden/.keep",
                   "Kept/c.xqkavolume"});
        ElicenserLibModel model;
        model.setZoFileList(listedName);
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        model.createModel(QUrl::fromLocalFile(root()));
        QVERIFY(view.wait(10000));
        // Row numbers are used for the selection below, so the order is made certain first.
        QCOMPARE(
            rowPaths(model),
            (QStringList{root() + "/Hidden", root() + "/Ka", root() + "/Kept", root() + "/Zo", root() + "/Zo/Sub"}));
        row(model, 2)->setEnabled(false); // Kept
        row(model, 4)->setEnabled(false); // Zo/Sub

        ElicenserLibUninstaller *task = model.eliDeleteProgress();
        QSignalSpy deleted(&model, &ElicenserLibModel::elicenserLibsDeleted);
        QStringList statusTexts;
        // Collects each status text in turn, because the task keeps just the latest one.
        connect(task, &DownloadWrapper::statusTextChanged, this, [&] { statusTexts << task->statusText(); });
        QVERIFY(model.deleteElicenserLibs());
        // The task is marked as running before the call returns; the deletion itself is reported
        // later through the event loop.
        QVERIFY(task->running());
        QVERIFY(deleted.wait(10000));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(task->downloadStatus(), StatusCodes::Finished);
        QCOMPARE(task->progress(), 1.0);
        QVERIFY(!task->running());
        // One text for each chosen folder in list order, then the closing one. Kept and Zo/Sub
        // were switched off and do not appear.
        QCOMPARE(statusTexts, (QStringList{"Removing: Hidden", "Removing: Ka", "Removing: Zo", "Finished!"}));

        // Zo loses strings_a.dat and BRASS.DAT. keys.Dat stays because of its mixed-case ending,
        // and Zo/Sub keeps its file although its parent was chosen.
        QCOMPARE(testsupport::filesBelow(root()),
                 (QStringList{"Hidden/.keep", "Kept/c.xqkavolume", "Zo/Sub/strings_a.dat", "Zo/keys.Dat",
                              "Zo/other.dat", "Zo/readme.txt"}));
        // Both of its files were volumes, so nothing was left in Ka and the folder went too.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/Ka")));
        // The hidden .keep file counts as an entry, so this folder is not empty and has to remain.
        QVERIFY(QFileInfo(root() + QStringLiteral("/Hidden")).isDir());
    }

    // Nothing selected: nothing starts. A second deletion starts from a reset status and is
    // reported once.
    void deletionStartsOnlyWithASelectionAndResets()
    {
        makeFiles({"A/x.xqkavolume", "B/y.xqkavolume"});
        ElicenserLibModel model;
        QSignalSpy view(&model, &ElicenserLibModel::openElicenserView);
        model.createModel(QUrl::fromLocalFile(root()));
        QVERIFY(view.wait(10000));
        // Both rows are Kalrion folders, so this one call leaves nothing selected.
        model.selectElicenserKA(false);
        ElicenserLibUninstaller *task = model.eliDeleteProgress();
        QSignalSpy started(task, &DownloadWrapper::started);
        QSignalSpy deleted(&model, &ElicenserLibModel::elicenserLibsDeleted);
        QVERIFY(!model.deleteElicenserLibs());
        QCOMPARE(started.size(), 0);

        row(model, 0)->setEnabled(true);
        QVERIFY(model.deleteElicenserLibs());
        // Called without running the event loop in between, so the first deletion has not been
        // reported as finished yet and the second request is refused.
        QVERIFY(!model.deleteElicenserLibs()); // one deletion at a time
        QVERIFY(deleted.wait(10000));
        QCOMPARE(task->downloadStatus(), StatusCodes::Finished);

        QList<StatusCodes::Value> statuses;
        // Connected after the first deletion, so the list holds the status changes of the second
        // one alone.
        connect(task, &DownloadWrapper::downloadStatusChanged, this, [&] { statuses << task->downloadStatus(); });
        // The row of folder A is still listed after its deletion, so it has to be switched off by
        // hand before B is chosen.
        row(model, 0)->setEnabled(false);
        row(model, 1)->setEnabled(true);
        QSignalSpy progressChanged(&model, &ElicenserLibModel::eliDeleteProgressChanged);
        QVERIFY(model.deleteElicenserLibs());
        // The model announces its task again for the new run, before deleteElicenserLibs()
        // returns.
        QCOMPARE(progressChanged.size(), 1);
        QVERIFY(deleted.wait(10000));
        // The reset to Null comes first; without it the status would go from Finished to Finished,
        // which is no change that a view could see.
        QCOMPARE(statuses, (QList<StatusCodes::Value>{StatusCodes::Null, StatusCodes::Finished}));
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(testsupport::filesBelow(root()), QStringList());
    }

    // A replacement task takes over the deleted signal; the old one no longer reports.
    void replacedDeletionTask()
    {
        ElicenserLibModel model;
        ElicenserLibUninstaller *old = model.eliDeleteProgress();
        QSignalSpy changed(&model, &ElicenserLibModel::eliDeleteProgressChanged);
        QSignalSpy deleted(&model, &ElicenserLibModel::elicenserLibsDeleted);
        auto *replacement = new ElicenserLibUninstaller(&model);
        // The old task has to outlive this call, since the test still emits from it below.
        model.setEliDeleteProgress(replacement);
        QCOMPARE(changed.size(), 1);
        // Emitted by hand, so the forwarding is tested without deleting files. The model must have
        // dropped its connection to the old task.
        emit old->finished();
        QCOMPARE(deleted.size(), 0);
        emit replacement->finished();
        // Exactly one report shows that the replacement is connected, and connected just once.
        QCOMPARE(deleted.size(), 1);
    }
};

// No display is needed, but an application object is: the waits above run its event loop to
// receive the results of scans and deletions.
QTEST_GUILESS_MAIN(tst_ElicenserLibs)
#include "tst_elicenserlibs.moc"
