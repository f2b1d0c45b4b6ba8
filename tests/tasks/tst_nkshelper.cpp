/*
 * Runs NKS installs and removals as real tasks and then checks the disk, the registry values and
 * the catalogue objects. Two tests drive the tasks directly through runToEnd, which turns a task's
 * ending into a string that can be compared; the third lets DownloadModel build and run them. The
 * helper is started once in initTestCase and serves the tests that follow, which also share one
 * archive path and one library folder. A test can therefore meet what an earlier one left there,
 * so each writes its own archive before it installs.
 */
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/downloadmodel.h"
#include "tasks/installtaskfactory.h"
#include "tasks/nksinstaller.h"
#include "tasks/nksuninstaller.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/nksfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using testsupport::TestInstallHelper;

namespace {

// Returns "finished" for success, the task's status text when it was cancelled, "timeout" when
// neither signal came within 30 seconds, and "several" when more than one end signal arrived.
// Callers compare the string, so a failed run shows its reason in the test output.
QString runToEnd(DownloadWrapper &task)
{
    // Both spies exist before start(), so an ending reported from inside start() is counted as
    // well.
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
    task.start();
    if (!QTest::qWaitFor([&] { return finished.size() + cancelled.size() > 0; }, 30000))
        return QStringLiteral("timeout");
    // Keeps the event loop running a little longer, so that a second end signal would still be
    // seen. A task has to end exactly once.
    QTest::qWait(50);
    if (finished.size() + cancelled.size() != 1)
        return QStringLiteral("several");
    return finished.size() ? QStringLiteral("finished") : task.statusText();
}

} // namespace

// NKS content installed and removed end to end through the install helper, a second process
// in its test mode: the description file in the service-center folder and the registry values.
class tst_NksHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installAndRemove();
    void refusedValuesAreCleanedUp();
    void throughTheTaskList();

private:
    QString archive() const { return testsupport::testRoot() + QStringLiteral("/home/Downloads/Strings.zip"); }
    QString library() const { return testsupport::testRoot() + QStringLiteral("/NKS"); }

    TestInstallHelper m_helper;
};

void tst_NksHelper::initTestCase()
{
    // The test root is emptied before the helper is prepared; the other way round the reset could
    // remove what prepare() had put there.
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
}

void tst_NksHelper::installAndRemove()
{
    // A description name with a further dot: install and removal name the key alike.
    nksfixture::Package package;
    package.descriptionName = QStringLiteral("XQJ-Strings.v2.xml");
    QVERIFY(nksfixture::makeArchive(archive(), package));
    ProductObject product;
    product.setProductType(ProductType::XQJNKS);
    auto *component = new ComponentObject;
    product.components()->add(component);

    NKSInstaller install;
    install.setSource(archive());
    install.setDestination(library());
    install.setVst64Dir(QStringLiteral("/opt/VST2"));
    install.setProduct(&product);
    install.setComponent(component);
    QCOMPARE(runToEnd(install), QStringLiteral("finished"));
    const QString content = library() + QStringLiteral("/XQJ NKS/") + nksfixture::contentFolder;
    const QString described = joinPath(nksServiceCenterPath(), package.descriptionName);
    QCOMPARE(testsupport::readFileBytes(described), package.description);
    // The key is the description name up to its first dot: "XQJ-Strings.v2.xml" gives
    // "XQJ-Strings", not "XQJ-Strings.v2".
    QCOMPARE(readContentVersion(QStringLiteral("XQJ-Strings")), QStringLiteral("1.2.0"));
    QCOMPARE(readContentDir(QStringLiteral("XQJ-Strings")), content);
    QVERIFY(QFileInfo(content + QStringLiteral("/Samples/Long/violins.ncw")).isFile());
    // The component points at the content folder itself, the product at the "XQJ NKS" folder one
    // level above it.
    QCOMPARE(component->location(), content);
    QCOMPARE(product.location(), library() + QStringLiteral("/XQJ NKS"));

    NKSUninstaller removal;
    removal.setSource(content);
    // The entries name what lies directly in the content folder, plus the description file, which
    // was installed in the service-center folder instead.
    removal.setInstalledEntries({QStringLiteral("Instruments"), QStringLiteral("Samples"), QStringLiteral("PAResources"),
                                 package.descriptionName});
    removal.setDescriptionFileName(package.descriptionName);
    removal.setProduct(&product);
    removal.setComponent(component);
    QCOMPARE(runToEnd(removal), QStringLiteral("finished"));
    // Removal has to undo all that was checked above: the folder, the description file, both
    // registry values and the two catalogue locations.
    QVERIFY(!QFileInfo::exists(content));
    QVERIFY(!QFileInfo::exists(described));
    QVERIFY(readContentVersion(QStringLiteral("XQJ-Strings")).isEmpty());
    QVERIFY(readContentDir(QStringLiteral("XQJ-Strings")).isEmpty());
    QVERIFY(component->location().isEmpty());
    QVERIFY(product.location().isEmpty());
}

// A failure in the registry step comes after files are already in place, so the install has to
// take them back. No product or component is set here, and the task has to cope without them.
void tst_NksHelper::refusedValuesAreCleanedUp()
{
    // The helper writes the description but refuses a key without the maker's prefix.
    nksfixture::Package package;
    package.descriptionName = QStringLiteral("Strings.xml");
    QVERIFY(nksfixture::makeArchive(archive(), package));
    NKSInstaller install;
    install.setSource(archive());
    install.setDestination(library());
    const QString ended = runToEnd(install);
    QVERIFY2(ended.startsWith(QLatin1String("Error: The install helper could not write the NKS registry values")),
             qPrintable(ended));
    // "Strings.xml" had been written before the registry values were refused, so its absence shows
    // the clean-up and not a step that never ran.
    QVERIFY(!QFileInfo::exists(joinPath(nksServiceCenterPath(), package.descriptionName)));
    QVERIFY(!QFileInfo::exists(library() + QStringLiteral("/XQJ NKS/") + nksfixture::contentFolder));
    // The source archive has to survive a failed install.
    QVERIFY(QFileInfo::exists(archive()));
    // The helper's log shows that the registry command reached it, so the refusal came from the
    // helper and not from a lost connection.
    QVERIFY(m_helper.log().contains(QLatin1String("writenksreg")));
}

// The task list makes both tasks from the catalogue's records and runs them in its lane.
void tst_NksHelper::throughTheTaskList()
{
    DownloadModel model(nullptr);
    model.setTaskFactory(std::make_unique<InstallTaskFactory>());
    const QString vst = testsupport::testRoot() + QStringLiteral("/opt/common/VST2");
    // With the folder gone beforehand, the later isDir() check can pass only if adding the install
    // creates it.
    QDir(vst).removeRecursively();
    model.setVst2LocationPath(vst);
    // Clears what earlier tests left in the library.
    QDir(library()).removeRecursively();

    QObject catalogue;
    auto *product = new ProductObject(&catalogue);
    product->setProductID(QStringLiteral("eeeeeeee-0000-4000-8000-000000000002"));
    product->setName(QStringLiteral("Strings"));
    product->setProductType(ProductType::XQJNKS);
    auto *component = new ComponentObject;
    component->setCompID(QStringLiteral("eeeeeeee-0000-4000-8000-000000000003"));
    product->components()->add(component);
    auto *description = new SubComponentObject;
    // The two subcomponents stand for the parts of the package: "XML" carries the description
    // file, "Content" the folders. The removal further down gets its description file name from
    // these records.
    description->setName(QStringLiteral("XML"));
    description->setInstalledFileNames({QStringLiteral("XQJ-Strings.xml")});
    auto *content = new SubComponentObject;
    content->setName(QStringLiteral("Content"));
    content->setInstalledFileNames({QStringLiteral("Instruments"), QStringLiteral("Samples"), QStringLiteral("PAResources")});
    component->subComponents()->add(content);
    component->subComponents()->add(description);

    QVERIFY(nksfixture::makeArchive(archive(), {}));
    model.addNKSInstall(-1, product, component, archive(), library(), false);
    // Checked without waiting, so the folder has to exist by the time addNKSInstall returns.
    QVERIFY(QFileInfo(vst).isDir());
    auto *install = qobject_cast<NKSInstaller *>(model.downloads()->get(0));
    QVERIFY(install);
    QCOMPARE(install->vst64Dir(), vst);
    // The macro keeps the event loop running while it polls, which lets the model's task make
    // progress.
    QTRY_COMPARE_WITH_TIMEOUT(install->downloadStatus(), StatusCodes::Finished, 30000);
    const QString folder = library() + QStringLiteral("/XQJ NKS/") + nksfixture::contentFolder;
    QCOMPARE(readContentDir(QStringLiteral("XQJ-Strings")), folder);
    QCOMPARE(component->location(), folder);
    // The model has to mark both subcomponents as installed, not just set the component's
    // location.
    QVERIFY(content->installed());
    QVERIFY(description->installed());

    // The request carries no path and no file name. The factory has to take the source from the
    // component's location, set by the install above, and the description name from the
    // subcomponents.
    TaskRequest request;
    request.origin = TaskOrigin::NKSUninstall;
    request.product = product;
    request.component = component;
    auto *removal = qobject_cast<NKSUninstaller *>(model.addTask(request));
    QVERIFY(removal);
    QCOMPARE(removal->descriptionFileName(), QStringLiteral("XQJ-Strings.xml"));
    QCOMPARE(removal->source(), folder);
    QTRY_COMPARE_WITH_TIMEOUT(removal->downloadStatus(), StatusCodes::Finished, 30000);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(joinPath(nksServiceCenterPath(), QStringLiteral("XQJ-Strings.xml"))));
    QVERIFY(readContentDir(QStringLiteral("XQJ-Strings")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_NksHelper)
#include "tst_nkshelper.moc"
