// "Add existing libraries": the folder walk on the thread pool, its cancellation, and the
// found volumes attached to their products.
#include "base/constants.h"
#include "base/enums.h"
#include "base/playersettings.h"
#include "catalogue/componentobject.h"
#include "catalogue/libraryscan.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Creates an empty file, with the folders above it. A failed QVERIFY here records the failure and
// returns from this helper, not from the test that called it, so the caller carries on without the
// file.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Builds the smallest tree the tests need, one licensed component with one sub-component that
// lists the volume, and links it from the inside out so that the product is complete when the
// model receives it. The pointer is returned so that a test can read back what attaching changed.
ProductObject *addLibrary(ObjectModel &model, const QString &guid, ProductType::Value type, const QString &volume)
{
    auto *product = new ProductObject;
    product->setProductID(guid);
    product->setProductType(type);
    auto *component = new ComponentObject;
    component->setLicenseStatus(true);
    auto *sub = new SubComponentObject;
    sub->setInstalledFileNames({volume});
    component->subComponents()->add(sub);
    product->components()->add(component);
    model.add(product);
    return product;
}

} // namespace

class TestLibraryScan : public QObject
{
    Q_OBJECT

private slots:
    void init() { testsupport::resetTestRoot(); }

    // The tree mixes volumes at two depths with near misses; the expected list holds the five that
    // count.
    void walk()
    {
        const QString root = testsupport::testRoot() + QStringLiteral("/drive");
        touch(root + QStringLiteral("/A/a.kavolume"));
        // The upper-case suffix must match too, and the path must come back with its case
        // unchanged.
        touch(root + QStringLiteral("/A/deep/b.ZOVOLUME"));
        touch(root + QStringLiteral("/B/c.tal3d"));
        touch(root + QStringLiteral("/B/d.corvanel"));
        touch(root + QStringLiteral("/B/e.tal"));
        touch(root + QStringLiteral("/B/notes.txt"));
        // A file whose whole name is a suffix, without a dot, is not a volume.
        touch(root + QStringLiteral("/B/tal"));
        // A folder named like a volume must not be listed, since it is not a file.
        QDir().mkpath(root + QStringLiteral("/C/folder.kavolume"));
        // A link to a folder above is not followed (no endless walk).
        QVERIFY(QFile::link(root, root + QStringLiteral("/C/loop")));

        // The extra 1 below also drops the slash after the root, so "<root>/A/a.kavolume" becomes
        // "A/a.kavolume".
        QStringList found = findLibraryVolumeFiles(root);
        for (QString &path : found)
            path.remove(0, root.size() + 1);
        // Walk order is the file system's; compare as a set.
        found.sort();
        QCOMPARE(found,
                 (QStringList{QStringLiteral("A/a.kavolume"), QStringLiteral("A/deep/b.ZOVOLUME"),
                              QStringLiteral("B/c.tal3d"), QStringLiteral("B/d.corvanel"), QStringLiteral("B/e.tal")}));
        // A folder that does not exist and an empty path both give an empty list.
        QVERIFY(findLibraryVolumeFiles(root + QStringLiteral("/missing")).isEmpty());
        QVERIFY(findLibraryVolumeFiles(QString()).isEmpty());
    }

    // Cancelling stops the walk: with the flag set the walk reads no folder, and a cancelled
    // scan on the pool ends long before a full walk of a large tree would.
    void cancel()
    {
        const QString root = testsupport::testRoot() + QStringLiteral("/big");
        for (int i = 0; i < 400; ++i)
            touch(root + QStringLiteral("/d%1/e/v.kavolume").arg(i));
        // The flag is set before the call, so the result does not depend on timing.
        std::atomic_bool stop{true};
        QVERIFY(findLibraryVolumeFiles(root, &stop).isEmpty());

        QFuture<QStringList> future = startLibraryScan(root);
        future.cancel();
        QFutureWatcher<QStringList> watcher;
        // The spy is connected before setFuture, so a finish reported at once is still counted.
        // The isFinished() check covers a signal that the wait itself did not see.
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(future);
        QVERIFY(finished.wait(5000) || watcher.isFinished());
        QVERIFY(future.isCanceled());
        QCOMPARE(future.resultCount(), 0);

        // The same tree scanned again without a cancel gives one volume per folder, 400 in all, so
        // the empty results above come from stopping and not from the tree.
        QFuture<QStringList> full = startLibraryScan(root);
        full.waitForFinished();
        QCOMPARE(full.result().size(), 400);
    }

    void attach()
    {
        const QString drive = testsupport::testRoot() + QStringLiteral("/drive");
        touch(drive + QStringLiteral("/Libs/Alpha/Alpha.zovolume"));
        touch(drive + QStringLiteral("/Libs/Stray/Unknown.kavolume"));
        ObjectModel model;
        ProductObject *alpha = addLibrary(model, QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001"),
                                          ProductType::ZOLibrary, QStringLiteral("Alpha.zovolume"));
        // This product names a volume that is on the drive, but its type is Software, so its
        // location must stay empty.
        ProductObject *software = addLibrary(model, QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"),
                                             ProductType::Software, QStringLiteral("Unknown.kavolume"));

        QVERIFY(attachFoundLibraries(&model, findLibraryVolumeFiles(drive)));
        // The location is the folder that holds the volume, not the path of the volume.
        QCOMPARE(alpha->location(), drive + QStringLiteral("/Libs/Alpha"));
        QCOMPARE(int(alpha->status()), int(StatusCodes::Installed));
        // The folder must also reach the product database, under the product's ID, and the
        // player's content folders.
        QCOMPARE(readProductDatabase(static_cast<bool *>(nullptr)).value(alpha->productID()).toString(),
                 alpha->location());
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary), QStringList{alpha->location()});
        QVERIFY(software->location().isEmpty());

        // No product names Other.kavolume, so nothing is attached and the call returns false.
        QVERIFY(!attachFoundLibraries(&model, {drive + QStringLiteral("/Libs/Stray/Other.kavolume")}));
    }

    // Through the product model: the busy popup opens, the scan runs off the main thread and
    // the result handler reports a folder without libraries.
    void productModelScan()
    {
        ProductModel model(nullptr);
        const QString empty = testsupport::testRoot() + QStringLiteral("/empty");
        QDir().mkpath(empty);
        QSignalSpy busy(&model, &ProductModel::openBusyPopup);
        QSignalSpy closed(&model, &ProductModel::closeBusyPopup);
        QSignalSpy custom(&model, &ProductModel::openCustomPopup);
        // The busy popup is counted straight after the call, before the event loop runs, so it has
        // to be opened inside addExistingLibs. The result arrives during the wait below.
        model.addExistingLibs(QUrl::fromLocalFile(empty));
        QCOMPARE(busy.size(), 1);
        QVERIFY(closed.wait(5000));
        QCOMPARE(custom.size(), 1);

        // A cancelled scan reports nothing.
        model.addExistingLibs(QUrl::fromLocalFile(empty));
        model.cancelScanThread();
        // Runs the event loop for a while, so that a late result would be delivered and counted.
        // The close count stays at the 1 left by the first scan.
        QTest::qWait(50);
        QCOMPARE(closed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLibraryScan)
#include "tst_libraryscan.moc"
