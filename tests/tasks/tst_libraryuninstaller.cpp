/*
 * Runs the library copy, move and delete task on real folders and checks what is left on disk, how
 * the task ended and where the product says it is. Most cases are table rows: files with
 * predictable bytes are written, runToEnd turns the task's signals into one string, and both
 * folders are compared with the row. Other tests start the tasks through DownloadModel, or kill a
 * separate process in the middle of a move. Each test or row starts with an emptied test root and
 * a new product, while the second file system is made once and shared. Rows that need it are
 * skipped if it could not be set up.
 */
#include "base/constants.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/installers/libraryuninstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tests/support/otherfilesystem.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

using testsupport::OtherFileSystem;

namespace {

// Every listed file has bytes of its own, so a swapped or cut file shows.
QByteArray contentOf(const QString &name, int size = 3000)
{
    QByteArray bytes;
    bytes.reserve(size);
    const QByteArray seed = name.toUtf8();
    // Each round adds the name and the length reached so far: for a.wav the bytes run
    // a.wav0a.wav6a.wav12 and on. The number also lets the loop end for an empty name.
    while (bytes.size() < size)
        bytes += seed + QByteArray::number(bytes.size());
    bytes.truncate(size);
    return bytes;
}

// Gives "finished", the status text of a cancelled task, "timeout" or "several", so a caller can
// check success, a certain error and a misbehaving task with one string comparison.
QString runToEnd(LibraryUninstaller &task)
{
    // Both spies exist before start(), because a task that refuses its folders may end while
    // start() is still running.
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
    task.start();
    if (!QTest::qWaitFor([&] { return finished.size() + cancelled.size() > 0; }, 60000))
        return QStringLiteral("timeout");
    QTest::qWait(20); // nothing further may arrive
    // A task has to end exactly once, so finished and cancelled together, or one of them twice, is
    // a failure of its own.
    if (finished.size() + cancelled.size() != 1)
        return QStringLiteral("several");
    return finished.size() ? QStringLiteral("finished") : task.statusText();
}

} // namespace

class tst_LibraryUninstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void copyMoveDelete_data();
    void copyMoveDelete();
    void refusedFolders_data();
    void refusedFolders();
    void deletingBetaLibrary();
    void throughTheTaskList();
    void killedMoveLosesNothing_data();
    void killedMoveLosesNothing();

private:
    QString libraries() const { return testsupport::testRoot() + QStringLiteral("/Libraries"); }

    // Lives from initTestCase to the end of the test object. It is set even when the file system
    // could not be made, so isValid() has to be asked before use.
    std::unique_ptr<OtherFileSystem> m_otherFs;
    std::unique_ptr<ProductObject> m_product;
    // Replaced by init for each test and added to the components of m_product; this class does not
    // delete it itself.
    ComponentObject *m_component = nullptr;
};

void tst_LibraryUninstaller::initTestCase()
{
    testsupport::resetTestRoot();
    m_otherFs = std::make_unique<OtherFileSystem>(testsupport::testRoot(), 256);
    // A warning and no failure: the remaining rows still run where no second file system can be
    // had.
    if (!m_otherFs->isValid())
        qWarning("Moves across file systems are not tested: %s", qPrintable(m_otherFs->error()));
}

void tst_LibraryUninstaller::init()
{
    testsupport::resetTestRoot();
    if (m_otherFs->isValid()) {
        // Cleared separately from the test root. A Target folder left by the row before would
        // otherwise count as files standing in the way.
        QDir(m_otherFs->path() + QStringLiteral("/Target")).removeRecursively();
    }
    // Qt Test calls init before every data row too, so a location changed by one row does not
    // reach the next.
    m_product = std::make_unique<ProductObject>();
    m_product->setName(QStringLiteral("Strings"));
    m_product->setProductID(QStringLiteral("5b0c1f2e-7a43-4d19-9c2e-1f6b8a3d4e55"));
    m_product->setProductType(ProductType::KALibrary);
    m_component = new ComponentObject();
    m_component->setCompID(QStringLiteral("0e6d2c1b-8f7a-4b3c-a2d1-9e8f7a6b5c4d"));
    m_product->components()->add(m_component);
}

void tst_LibraryUninstaller::cleanup()
{
    m_product.reset();
}

void tst_LibraryUninstaller::construction()
{
    LibraryUninstaller task;
    QCOMPARE(task.mode(), LibraryUninstaller::MoveMode);
    QCOMPARE(task.downloadType(), DownloadType::CopyMoveProduct);
    QVERIFY(task.statusText().isEmpty());
    // Nothing is started, so these folders need not exist. The trailing slash must not yield an
    // empty folder name, and the ".5" must not be cut off as if it were a file suffix.
    task.setSource(QStringLiteral("/L/Strings 1.5/"));
    task.setDestination(QStringLiteral("/E/Libs"));
    QCOMPARE(task.targetFolder(), QStringLiteral("/E/Libs/Strings 1.5"));
}

void tst_LibraryUninstaller::copyMoveDelete_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("present"); // files of the library folder
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("inTarget");     // other files already in the target folder
    QTest::addColumn<QStringList>("sameInTarget"); // copies already in the target folder
    QTest::addColumn<bool>("otherFs");
    // Compared as a prefix, so an error text may go on after the part given here.
    QTest::addColumn<QString>("outcome");         // "finished" or the start of the error text
    QTest::addColumn<QStringList>("sourceAfter"); // empty: the library folder is gone
    QTest::addColumn<QStringList>("targetAfter");
    QTest::addColumn<QString>("location"); // "source", "target" or ""

    const QString wav = QStringLiteral("a.wav");
    const QString sub = QStringLiteral("Samples/b.wav");
    const QString deep = QStringLiteral("Samples/Deep/c.wav");
    const QStringList none;
    const QStringList lib{wav, sub, deep};
    // The expected lists must have the order filesBelow returns, since string lists are compared
    // item by item. Capitals come before small letters: "Samples/Deep" precedes "Samples/b.wav"
    // because D sorts before b, and a.wav comes last.
    const QStringList sorted{QStringLiteral("Samples/Deep/c.wav"), QStringLiteral("Samples/b.wav"), wav};
    const int copy = LibraryUninstaller::CopyMode;
    const int move = LibraryUninstaller::MoveMode;
    const int del = LibraryUninstaller::DeleteMode;
    const QString done = QStringLiteral("finished");

    QTest::newRow("move") << move << "Strings" << lib << lib << none << none << false << done << none << sorted
                          << "target";
    QTest::newRow("move, dotted folder name keeps it whole")
        << move << "Strings 1.5" << lib << lib << none << none << false << done << none << sorted << "target";
    // The unlisted mine.txt keeps the old folder alive, yet the product's location still goes over
    // to the new one.
    QTest::newRow("move leaves files the user added")
        << move << "Strings" << QStringList{wav, QStringLiteral("mine.txt")} << QStringList{wav} << none << none
        << false << done << QStringList{QStringLiteral("mine.txt")} << QStringList{wav} << "target";
    // The clash is the last name in the list, so the two files before it may have been moved
    // already and have to return. The foreign file in the target stays as it was.
    QTest::newRow("move onto an existing file goes back")
        << move << "Strings" << lib << lib << QStringList{deep} << none << false
        << "Error: Could not move \"Samples/Deep/c.wav\"" << sorted << QStringList{deep} << "source";
    // From the library folder "../outside.wav" leads to the file that the test places beside it.
    // Such names are skipped without making the task fail.
    QTest::newRow("move passes unsafe names over")
        << move << "Strings" << QStringList{wav}
        << QStringList{QStringLiteral("../outside.wav"), wav, QStringLiteral("/outside.wav")} << none << none << false
        << done << none << QStringList{wav} << "target";
    QTest::newRow("move passes a missing file over")
        << move << "Strings" << QStringList{wav} << QStringList{wav, QStringLiteral("gone.wav")} << none << none
        << false << done << none << QStringList{wav} << "target";
    // With nothing listed nothing moves, so the task finishes but the product must not be pointed
    // at a folder that holds none of its files.
    QTest::newRow("move of an empty list keeps the location")
        << move << "Strings" << QStringList{wav} << none << none << none << false << done << QStringList{wav} << none
        << "source";
    // Here b.wav is in both folders with equal bytes. That counts as the library's own copy and is
    // accepted, unlike the file with other bytes in the row above that goes back.
    QTest::newRow("move after an interrupted run")
        << move << "Strings" << lib << lib << none << QStringList{sub} << false << done << none << sorted << "target";
    QTest::newRow("move across file systems")
        << move << "Strings" << lib << lib << none << none << true << done << none << sorted << "target";
    // The state after a run that died between two files: b.wav is only in the target and a.wav
    // only in the source. The missing source file must not stop the rest.
    QTest::newRow("move across file systems after an interrupted run")
        << move << "Strings" << QStringList{wav} << QStringList{wav, sub} << none << QStringList{sub} << true << done
        << none << QStringList{sub, wav} << "target";
    // A rename cannot cross file systems, so the bytes have to be copied, but a failure must leave
    // the same state as within one file system.
    QTest::newRow("move across file systems onto an existing file goes back")
        << move << "Strings" << lib << lib << QStringList{deep} << none << true
        << "Error: Could not move \"Samples/Deep/c.wav\"" << sorted << QStringList{deep} << "source";
    QTest::newRow("copy") << copy << "Strings 1.5" << lib << lib << none << none << false << done << sorted << sorted
                          << "source";
    // Undoing a copy takes away what this run wrote and nothing else: the foreign c.wav remains in
    // the target.
    QTest::newRow("copy onto an existing file removes its copies")
        << copy << "Strings" << lib << lib << QStringList{deep} << none << false
        << "Error: Could not copy \"Samples/Deep/c.wav\"" << sorted << QStringList{deep} << "source";
    QTest::newRow("copy across file systems")
        << copy << "Strings" << lib << lib << none << none << true << done << sorted << sorted << "source";
    // Both names mean the same file, so the second one finds its target already there. That must
    // not be taken for a clash.
    QTest::newRow("copy of a name listed twice")
        << copy << "Strings" << QStringList{wav} << QStringList{wav, QStringLiteral("./a.wav")} << none << none << false
        << done << QStringList{wav} << QStringList{wav} << "source";
    // Many files, copied several at a time: the one that is no file stops them all.
    QStringList many;
    // Two digits with a leading zero make the order of creation the sorted order, x00 to x39, so
    // this list can serve as the expected one. Without the zero x10 would sort before x2.
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("Samples/x%1.wav").arg(i, 2, 10, QLatin1Char('0'));
    QStringList manyListed = many;
    // "Samples" exists as a folder, because the files lie in it. At index 25 it has 25 real files
    // before it and 15 after it, so there are copies to undo and work to stop.
    manyListed.insert(25, QStringLiteral("Samples"));
    QTest::newRow("copy of many files with a folder listed removes its copies")
        << copy << "Strings" << many << manyListed << none << none << false << "Error: Could not copy \"Samples\""
        << many << none << "source";
    QTest::newRow("move of many files across file systems with a folder listed goes back")
        << move << "Strings" << many << manyListed << none << none << true << "Error: Could not move \"Samples\""
        << many << none << "source";
    QTest::newRow("delete") << del << "Strings" << lib << lib << none << none << false << done << none << none << "";
    // The folder survives because of mine.txt, and so the product keeps its location; in the plain
    // delete row the location is emptied.
    QTest::newRow("delete leaves files the user added")
        << del << "Strings" << QStringList{wav, QStringLiteral("mine.txt")} << QStringList{wav} << none << none << false
        << done << QStringList{QStringLiteral("mine.txt")} << none << "source";
    // "Samples/../../outside.wav" begins like a normal name but climbs out of the library folder
    // to the file beside it, so looking at the start of a name is not enough.
    QTest::newRow("delete passes unsafe names over")
        << del << "Strings" << QStringList{wav}
        << QStringList{wav, QStringLiteral("../outside.wav"), QStringLiteral("Samples/../../outside.wav")} << none
        << none << false << done << none << none << "";
}

void tst_LibraryUninstaller::copyMoveDelete()
{
    QFETCH(int, mode);
    QFETCH(QString, folder);
    QFETCH(QStringList, present);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, inTarget);
    QFETCH(QStringList, sameInTarget);
    QFETCH(bool, otherFs);
    QFETCH(QString, outcome);
    QFETCH(QStringList, sourceAfter);
    QFETCH(QStringList, targetAfter);
    QFETCH(QString, location);
    // Skips this one row; the others still run.
    if (otherFs && !m_otherFs->isValid())
        QSKIP("No second file system");

    const QString source = libraries() + QLatin1Char('/') + folder;
    const QString destination = otherFs ? m_otherFs->path() + QStringLiteral("/Target")
                                        : testsupport::testRoot() + QStringLiteral("/Target");
    const QString target = destination + QLatin1Char('/') + folder;
    for (const QString &name : present)
        testsupport::writeFileBytes(source + QLatin1Char('/') + name, contentOf(name));
    // These bytes differ from contentOf, which is what makes the file a foreign one that may be
    // neither overwritten nor removed.
    for (const QString &name : inTarget)
        testsupport::writeFileBytes(target + QLatin1Char('/') + name, "not the library's");
    for (const QString &name : sameInTarget)
        testsupport::writeFileBytes(target + QLatin1Char('/') + name, contentOf(name));
    // Lies next to the library folder, where the names with ".." lead. Its bytes are checked after
    // every row, whatever the mode.
    const QString outside = libraries() + QStringLiteral("/outside.wav");
    testsupport::writeFileBytes(outside, "someone else's");
    m_product->setLocation(source);

    LibraryUninstaller task;
    task.setMode(LibraryUninstaller::Mode(mode));
    task.setSource(source);
    task.setDestination(destination);
    task.setFiles(listed);
    task.setProduct(m_product.get());
    task.setComponent(m_component);
    const QString ended = runToEnd(task);
    // "timeout" and "several" fail here as well, since no row expects them.
    QVERIFY2(ended.startsWith(outcome), qPrintable(ended));
    QVERIFY(!task.running());
    QCOMPARE(task.downloadStatus(),
             outcome == QLatin1String("finished") ? StatusCodes::Finished : StatusCodes::Cancelled);
    if (outcome == QLatin1String("finished")) {
        QCOMPARE(task.progress(), 1.0);
        QCOMPARE(task.statusText(), QStringLiteral("Finished!"));
    }

    // Asked separately because filesBelow lists files: an empty folder left behind would not show
    // in it.
    QCOMPARE(QFileInfo::exists(source), !sourceAfter.isEmpty());
    QCOMPARE(testsupport::filesBelow(source), sourceAfter);
    QCOMPARE(testsupport::filesBelow(target), targetAfter);
    for (const QString &name : sourceAfter)
        QCOMPARE(testsupport::readFileBytes(source + QLatin1Char('/') + name), contentOf(name));
    for (const QString &name : targetAfter) {
        const QByteArray expected = inTarget.contains(name) ? QByteArray("not the library's") : contentOf(name);
        QCOMPARE(testsupport::readFileBytes(target + QLatin1Char('/') + name), expected);
    }
    QCOMPARE(testsupport::readFileBytes(outside), QByteArray("someone else's"));
    // A failed run must also remove the folders it made. Of the rows above, the copy of many files
    // with a folder listed is the one that reaches this check.
    if (!otherFs && outcome != QLatin1String("finished") && targetAfter.isEmpty())
        QVERIFY(!QFileInfo::exists(target));
    const QString expectedLocation = location == QLatin1String("source") ? source
        : location == QLatin1String("target")                            ? target
                                                                         : QString();
    QCOMPARE(m_product->location(), expectedLocation);
}

void tst_LibraryUninstaller::refusedFolders_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("error");

    const int del = LibraryUninstaller::DeleteMode;
    const int move = LibraryUninstaller::MoveMode;
    const QString root = testsupport::testRoot();
    QTest::newRow("delete, empty folder") << del << ""
                                          << ""
                                          << "Error: The library folder \"\" is not a valid folder";
    QTest::newRow("delete, relative folder") << del << "work"
                                             << ""
                                             << "Error: The library folder \"work\" is not a valid folder";
    // Deleting with the root folder as the library has to be refused before any listed name is
    // joined to it.
    QTest::newRow("delete, root") << del << "/"
                                  << ""
                                  << "Error: The library folder \"/\" is not a valid folder";
    QTest::newRow("move, empty folder") << move << "" << root << "Error: The library folder \"\" is not a valid folder";
    QTest::newRow("move, relative target") << move << root + "/work"
                                           << "elsewhere"
                                           << "Error: The target folder \"elsewhere\" is not a valid folder";
    // Moving root/work into root gives root/work again, so the target folder would be the source
    // itself.
    QTest::newRow("move, into its own place")
        << move << root + "/work" << root << "Error: The library is already in \"" + root + "\"";
    QTest::newRow("move, missing folder") << move << root + "/gone" << root + "/Target"
                                          << "Error: The library folder \"" + root + "/gone\" does not exist";
}

void tst_LibraryUninstaller::refusedFolders()
{
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, error);

    // The working folder holds the listed file: an empty source would resolve to it.
    const QString work = testsupport::testRoot() + QStringLiteral("/work");
    testsupport::writeFileBytes(work + QStringLiteral("/a.wav"), "kept");
    // The working folder belongs to the whole process. It is put back before the first comparison,
    // because a failing QCOMPARE returns at once and would leave it changed for later tests.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work);
    LibraryUninstaller task;
    task.setMode(LibraryUninstaller::Mode(mode));
    task.setSource(source);
    task.setDestination(destination);
    task.setFiles({QStringLiteral("a.wav")});
    task.setProduct(m_product.get());
    m_product->setLocation(source);
    const QString ended = runToEnd(task);
    QDir::setCurrent(previous);
    QCOMPARE(ended, error);
    QCOMPARE(testsupport::readFileBytes(work + QStringLiteral("/a.wav")), QByteArray("kept"));
    // A refused task must leave the product's record alone, even where the location it holds is
    // empty or unusable.
    QCOMPARE(m_product->location(), source);
}

void tst_LibraryUninstaller::deletingBetaLibrary()
{
    const QString source = libraries() + QStringLiteral("/Beta Strings");
    testsupport::writeFileBytes(source + QStringLiteral("/a.wav"), "a");
    // The cached record of a beta component is named after its ID. Deleting the library has to
    // remove this file and clear the local source too, not just the library folder.
    const QString betaCopy = betaCachePath() + m_component->compID() + QStringLiteral(".xqjinfo");
    testsupport::writeFileBytes(betaCopy, "{}");
    m_component->setIsBetaComp(true);
    m_component->setLocalSource(QStringLiteral("/packages/beta"));
    m_product->setLocation(source);

    LibraryUninstaller task;
    task.setMode(LibraryUninstaller::DeleteMode);
    task.setDownloadType(DownloadType::RemoveProduct);
    task.setSource(source);
    task.setFiles({QStringLiteral("a.wav")});
    task.setProduct(m_product.get());
    task.setComponent(m_component);
    QCOMPARE(runToEnd(task), QStringLiteral("finished"));
    QVERIFY(!QFileInfo::exists(source));
    QVERIFY(!QFileInfo::exists(betaCopy));
    QVERIFY(m_component->localSource().isEmpty());
    QVERIFY(m_product->location().isEmpty());
}

// The task list makes the three kinds from the product's record and runs them in its lane.
void tst_LibraryUninstaller::throughTheTaskList()
{
    DownloadModel model(nullptr);
    // The factory must be in place before the first add call, which is where the model needs a
    // task.
    model.parts().factories.setTaskFactory(std::make_unique<InstallTaskFactory>());
    const QString source = libraries() + QStringLiteral("/Strings 2.0");
    const QStringList files{QStringLiteral("a.kavolume"), QStringLiteral("Patches/b.kavolume")};
    for (const QString &name : files)
        testsupport::writeFileBytes(source + QLatin1Char('/') + name, contentOf(name));
    m_component->setInstalledFiles(files);
    m_product->setLocation(source);

    // Adds one task, waits for it and returns it, or null if it is of another kind or does not
    // finish in time. The new location is not used for an uninstall.
    const auto run = [&](TaskOrigin origin, const QString &newLocation) -> LibraryUninstaller * {
        m_component->setInstalledFiles(files); // as the catalogue has them
        if (origin == TaskOrigin::LibCopy)
            model.addLibCopy(m_product.get(), newLocation);
        else if (origin == TaskOrigin::LibMove)
            model.addLibMove(m_product.get(), newLocation);
        else
            model.addLibUninstall(m_product.get(), m_component);
        // Takes the last entry for the task just added, so this relies on new tasks being put at
        // the end of the list.
        auto *task = qobject_cast<LibraryUninstaller *>(model.downloads()->get(model.downloads()->size() - 1));
        if (task && !QTest::qWaitFor([task] { return task->downloadStatus() == StatusCodes::Finished; }, 30000))
            return nullptr;
        return task;
    };

    const QString copies = testsupport::testRoot() + QStringLiteral("/Copies");
    LibraryUninstaller *copy = run(TaskOrigin::LibCopy, copies);
    QVERIFY(copy);
    QCOMPARE(copy->mode(), LibraryUninstaller::CopyMode);
    QCOMPARE(testsupport::filesBelow(copies + QStringLiteral("/Strings 2.0")),
             (QStringList{QStringLiteral("Patches/b.kavolume"), QStringLiteral("a.kavolume")}));
    // A copy leaves the product where it was, so the move below still starts from the first
    // folder.
    QCOMPARE(m_product->location(), source);

    const QString moved = testsupport::testRoot() + QStringLiteral("/Moved");
    LibraryUninstaller *move = run(TaskOrigin::LibMove, moved);
    QVERIFY(move);
    QCOMPARE(move->mode(), LibraryUninstaller::MoveMode);
    QCOMPARE(m_product->location(), moved + QStringLiteral("/Strings 2.0"));
    QVERIFY(!QFileInfo::exists(source));

    // No folder is passed: the removal has to find the library through the location that the move
    // has just stored, which is why the three runs must keep this order.
    LibraryUninstaller *removal = run(TaskOrigin::LibUninstall, QString());
    QVERIFY(removal);
    QCOMPARE(removal->mode(), LibraryUninstaller::DeleteMode);
    QCOMPARE(removal->downloadType(), DownloadType::RemoveProduct);
    QVERIFY(!QFileInfo::exists(moved + QStringLiteral("/Strings 2.0")));
    QVERIFY(m_product->location().isEmpty());
}

void tst_LibraryUninstaller::killedMoveLosesNothing_data()
{
    QTest::addColumn<bool>("otherFs");
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems") << true;
}

// The move runs in a process of its own and is killed at random moments: every listed file is
// then complete in the old folder or in the new one, and a second move completes the library.
void tst_LibraryUninstaller::killedMoveLosesNothing()
{
    QFETCH(bool, otherFs);
    if (otherFs && !m_otherFs->isValid())
        QSKIP("No second file system");

    const QString host = testsupport::binDir() + QStringLiteral("/orv_librarymovehost");
    const QString source = libraries() + QStringLiteral("/Strings");
    const QString destination = (otherFs ? m_otherFs->path() : testsupport::testRoot()) + QStringLiteral("/Target");
    const QString target = destination + QStringLiteral("/Strings");
    QStringList files;
    // Spreads 160 files over eight folders, so number 13 becomes Samples/5/s13.wav. At 256 KiB
    // each the library holds 40 MiB, enough work for a kill to land inside the move.
    for (int i = 0; i < 160; ++i)
        files << QStringLiteral("Samples/%1/s%2.wav").arg(i % 8).arg(i);
    const QString listFile = testsupport::testRoot() + QStringLiteral("/list.txt");
    testsupport::writeFileBytes(listFile, files.join(QLatin1Char('\n')).toUtf8());

    // Empties both folders first, so what an earlier killed run left in the target cannot pass for
    // the result of this one.
    const auto makeLibrary = [&] {
        QDir(source).removeRecursively();
        QDir(destination).removeRecursively();
        for (const QString &name : files)
            testsupport::writeFileBytes(source + QLatin1Char('/') + name, contentOf(name, 256 * 1024));
    };
    // A negative delay lets the host run to its end, and elapsed may be null. The result says that
    // the process has ended, not that its move succeeded.
    const auto runHost = [&](int killAfterMs, qint64 *elapsed) {
        QProcess process;
        process.start(host, {source, destination, listFile});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        // The clock starts at the host's first line of output, or at its exit, so the time to
        // start the process does not count.
        if (!QTest::qWaitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; }, 30000))
            return false;
        timer.start();
        if (killAfterMs >= 0) {
            // The signal is sent only if the wait ran out with the process still there. Once it
            // has ended its ID is 0, and kill() with 0 would hit the test's own process group.
            // SIGKILL cannot be caught, so the host gets no chance to tidy up.
            if (!QTest::qWaitFor([&] { return process.state() != QProcess::Running; }, killAfterMs))
                ::kill(pid_t(process.processId()), SIGKILL);
        }
        // waitForFinished returns false for a process that has already ended, so the state is
        // checked first.
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        if (elapsed)
            *elapsed = timer.elapsed();
        return ended;
    };

    // One whole move shows how long a move takes here.
    makeLibrary();
    qint64 whole = 0;
    QVERIFY(runHost(-1, &whole));
    // The host's exit code is not looked at; the number of files in the target shows that the
    // measured move was a whole one.
    QCOMPARE(testsupport::filesBelow(target).size(), files.size());

    QRandomGenerator *random = QRandomGenerator::global();
    for (int run = 0; run < 6; ++run) {
        makeLibrary();
        // The bound is exclusive and lies a fifth beyond the measured time: 100 ms gives 0 to 120,
        // so some kills may come too late. The minimum of 5 keeps a range of 0 to 6 ms when the
        // move was faster than that.
        const int killAfter = int(random->bounded(qMax<qint64>(whole, 5) * 6 / 5 + 1));
        QVERIFY(runHost(killAfter, nullptr));
        for (const QString &name : files) {
            const QByteArray expected = contentOf(name, 256 * 1024);
            const QByteArray inSource = testsupport::readFileBytes(source + QLatin1Char('/') + name);
            const QByteArray inTarget = testsupport::readFileBytes(target + QLatin1Char('/') + name);
            // The delay is random, so the message names the run and the delay along with the lost
            // file.
            QVERIFY2(
                inSource == expected || inTarget == expected,
                qPrintable(QStringLiteral("run %1, killed after %2 ms: %3 lost").arg(run).arg(killAfter).arg(name)));
            // A file under its own name in the new folder is never a partial one.
            QVERIFY2(inTarget.isEmpty() || inTarget == expected, qPrintable(name));
        }
        // With the source gone every file has just been found complete in the target, so there is
        // nothing left to move.
        if (!QFileInfo::exists(source))
            continue; // killed after the move had ended
        // Moving again completes the library.
        LibraryUninstaller again;
        // No mode is set because a new task starts in MoveMode, as construction() checks. It must
        // accept the files that the killed run had already brought over.
        again.setSource(source);
        again.setDestination(destination);
        again.setFiles(files);
        QCOMPARE(runToEnd(again), QStringLiteral("finished"));
        for (const QString &name : files)
            QCOMPARE(testsupport::readFileBytes(target + QLatin1Char('/') + name), contentOf(name, 256 * 1024));
        QVERIFY(!QFileInfo::exists(source));
    }
}

QTEST_GUILESS_MAIN(tst_LibraryUninstaller)
#include "tst_libraryuninstaller.moc"
