// A Kalrion library through the install lane: the task opens the ZONext package the generator
// wrote, rebuilds its files, registers the folder with the player and removes the package.
#include "base/playersettings.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/installers/libraryinstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tests/support/testsupport.h"
#include "tests/support/zonextgenerator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Lets the model build real LibraryInstaller tasks. It passes on the two paths of the request and
// keeps no pointer to the task it returns.
struct Factory : TaskFactory
{
    DownloadWrapper *createTask(const TaskRequest &request) override
    {
        auto *task = new LibraryInstaller;
        task->setSource(request.downloadPath);
        task->setDestination(request.installPath);
        return task;
    }
};

} // namespace

// Covers the installer twice: once queued through DownloadModel, as a successful run, and once
// started directly with a damaged package.
class TestZONextInstall : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProductObject> m_product;
    // Handed to the product's component list in init() and not deleted here, so it is not to be
    // used after cleanup().
    ComponentObject *m_component = nullptr;

    QString root() const { return testsupport::testRoot(); }

private slots:
    void init()
    {
        testsupport::resetTestRoot();
        m_product = std::make_unique<ProductObject>();
        m_product->setName(QStringLiteral("Studio Strings"));
        m_product->setProductType(ProductType::KALibrary);
        m_component = new ComponentObject();
        m_component->setCompID(QStringLiteral("2b6f0a1e-7c3d-4e9a-8f5b-0d1c2e3f4a5b"));
        m_product->components()->add(m_component);
    }

    void cleanup() { m_product.reset(); }

    // Follows one package from the queue to the finished library, then compares the rebuilt files,
    // the product's location, the player's scan paths and the state of the task.
    void installsThroughTheLane()
    {
        testsupport::ZONextPackageSpec spec;
        // Asks the generator for reference copies; the loop below compares each installed file
        // with its copy.
        spec.expectedFolder = root() + QStringLiteral("/expected");
        const QString downloads = root() + QStringLiteral("/downloads/Studio Strings");
        const auto generated = testsupport::writeZONextPackage(downloads, spec);
        DownloadModel model(nullptr);
        // The factory has to be in place before addLibInstall(), which leads to the task being
        // created.
        model.parts().factories.setTaskFactory(std::make_unique<Factory>());
        QSignalSpy installed(&model, &DownloadModel::libInstalledUninstalled);
        const QString library = root() + QStringLiteral("/library");
        model.addLibInstall(-1, m_product.get(), m_component, generated.descriptorPath, library, false);
        // wait() returns true just for a signal that arrives while it is waiting. If the install
        // ended earlier, the count of 1 still lets the test go on.
        QVERIFY(installed.wait(60000) || installed.size() == 1);

        const QString folder = library + QStringLiteral("/Studio Strings Library");
        QCOMPARE(m_product->location(), folder);
        // Compares whole contents, and a mismatch reports the name of the file concerned.
        for (const auto &file : generated.files)
            QVERIFY2(testsupport::readFileBytes(folder + QLatin1Char('/') + file.file)
                         == testsupport::readFileBytes(file.expected),
                     qPrintable(file.file));
        QVERIFY(!QFileInfo::exists(downloads)); // the downloaded package is gone
        QVERIFY(readKalrionVolumeScanPaths().contains(folder));
        // The finished task is still the first entry of the download list. The cast gives null for
        // another type, so it is checked before use.
        auto *task = qobject_cast<LibraryInstaller *>(model.downloads()->get(0));
        QVERIFY(task);
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(task->progress(), 1.0);
    }

    // A broken source: the error reaches the task and the downloaded package stays for a retry.
    void brokenSourceKeepsDownload()
    {
        const QString downloads = root() + QStringLiteral("/downloads/Studio Strings");
        const auto generated = testsupport::writeZONextPackage(downloads);
        // Cuts the first file's skeleton to 10 bytes after the package has been written, so the
        // descriptor is intact and the fault shows when that source is read.
        QFile::resize(generated.files[0].skeleton, 10);
        auto task = std::make_unique<LibraryInstaller>();
        task->setProduct(m_product.get());
        task->setComponent(m_component);
        task->setSource(generated.descriptorPath);
        task->setDestination(root() + QStringLiteral("/library"));
        // Attached before start(), and the wait below also accepts a cancellation that has already
        // arrived.
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        QVERIFY(cancelled.wait(60000) || cancelled.size() == 1);
        QCOMPARE(task->statusText(), QStringLiteral("Error: Instruments.kavolume.x is cut short"));
        QVERIFY(task->retryPossible());
        QVERIFY(QFileInfo::exists(generated.descriptorPath));
        // The failed run must leave no partly built library folder, so a retry begins from a clear
        // target.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/library/Studio Strings Library")));
    }
};

// The model and the tasks signal through an event loop but need no windows, so a core application
// is enough.
QTEST_GUILESS_MAIN(TestZONextInstall)
#include "tst_zonextinstall.moc"
