/*
 * Runs VKS install and removal tasks against a generated archive, then compares the disk, the
 * registry values and the catalogue objects with what the package should leave behind. The first
 * two tests drive a task directly and wait for its closing signal, while the last hands catalogue
 * records to a download model and watches the status of the tasks it makes. The tests share one
 * helper, started before them, and the same archive and library paths, so each builds its own
 * archive before installing.
 */
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/installers/vksinstaller.h"
#include "tasks/installers/vksuninstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/vksfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using testsupport::TestInstallHelper;

namespace {

// Returns "finished", "timeout", "several" or, after a cancel, the task's status text, so a failed
// comparison prints the reason the task gave.
QString runToEnd(DownloadWrapper &task)
{
    // Both spies are connected before start(), so a signal sent from inside start() is counted
    // too.
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
    task.start();
    if (!QTest::qWaitFor([&] { return finished.size() + cancelled.size() > 0; }, 30000))
        return QStringLiteral("timeout");
    // The event loop runs a little longer to catch a second closing signal: one finished plus one
    // cancelled makes 2, which is reported as "several".
    QTest::qWait(50);
    if (finished.size() + cancelled.size() != 1)
        return QStringLiteral("several");
    return finished.size() ? QStringLiteral("finished") : task.statusText();
}

} // namespace

// VKS content installed and removed end to end through the install helper, a second process
// in its test mode: the description file in the service-hub folder and the registry values.
class tst_VksHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installAndRemove();
    void refusedValuesAreCleanedUp();
    void throughTheTaskList();

private:
    QString archive() const { return testsupport::testRoot() + QStringLiteral("/home/Downloads/Strings.zip"); }
    QString library() const { return testsupport::testRoot() + QStringLiteral("/VKS"); }

    TestInstallHelper m_helper;
};

void tst_VksHelper::initTestCase()
{
    // A failed check here keeps Qt Test from running the test functions, so none of them runs
    // without the helper.
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
}

void tst_VksHelper::installAndRemove()
{
    // A description name with a further dot: install and removal name the key alike.
    vksfixture::Package package;
    package.descriptionName = QStringLiteral("XQJ-Strings.v2.xml");
    QVERIFY(vksfixture::makeArchive(archive(), package));
    // Declared before the tasks that are given its address, so it is destroyed after them.
    ProductObject product;
    product.setProductType(ProductType::XQJVKS);
    auto *component = new ComponentObject;
    product.components()->add(component);

    VKSInstaller install;
    install.setSource(archive());
    install.setDestination(library());
    install.setVst64Dir(QStringLiteral("/opt/VST2"));
    install.setProduct(&product);
    install.setComponent(component);
    QCOMPARE(runToEnd(install), QStringLiteral("finished"));
    const QString content = library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
    const QString described = joinPath(vksServiceHubPath(), package.descriptionName);
    QCOMPARE(testsupport::readFileBytes(described), package.description);
    // The key is the part before the first dot: "XQJ-Strings.v2.xml" gives "XQJ-Strings". Cutting
    // off just the last suffix would give "XQJ-Strings.v2", and these reads would not find the
    // values.
    QCOMPARE(readContentVersion(QStringLiteral("XQJ-Strings")), QStringLiteral("1.2.0"));
    QCOMPARE(readContentDir(QStringLiteral("XQJ-Strings")), content);
    QVERIFY(QFileInfo(content + QStringLiteral("/Samples/Long/violins.zcw")).isFile());
    // The two locations differ by one level: the component gets the content folder itself, the
    // product the "XQJ VKS" folder that holds it.
    QCOMPARE(component->location(), content);
    QCOMPARE(product.location(), library() + QStringLiteral("/XQJ VKS"));

    VKSUninstaller removal;
    // Removal starts from the content folder, not from the library root that the installer took as
    // its destination.
    removal.setSource(content);
    removal.setInstalledEntries({QStringLiteral("Instruments"), QStringLiteral("Samples"),
                                 QStringLiteral("PAResources"), package.descriptionName});
    removal.setDescriptionFileName(package.descriptionName);
    removal.setProduct(&product);
    removal.setComponent(component);
    QCOMPARE(runToEnd(removal), QStringLiteral("finished"));
    QVERIFY(!QFileInfo::exists(content));
    QVERIFY(!QFileInfo::exists(described));
    QVERIFY(readContentVersion(QStringLiteral("XQJ-Strings")).isEmpty());
    QVERIFY(readContentDir(QStringLiteral("XQJ-Strings")).isEmpty());
    QVERIFY(component->location().isEmpty());
    QVERIFY(product.location().isEmpty());
}

void tst_VksHelper::refusedValuesAreCleanedUp()
{
    // The helper writes the description but refuses a key without the maker's prefix.
    vksfixture::Package package;
    package.descriptionName = QStringLiteral("Strings.xml");
    QVERIFY(vksfixture::makeArchive(archive(), package));
    // No product or component is set, so the task has to get through the failure without catalogue
    // objects.
    VKSInstaller install;
    install.setSource(archive());
    install.setDestination(library());
    const QString ended = runToEnd(install);
    QVERIFY2(ended.startsWith(QLatin1String("Error: The install helper could not write the VKS registry values")),
             qPrintable(ended));
    // The refusal comes after files were written, so both the description and the content folder
    // have to be gone again. The downloaded archive has to stay.
    QVERIFY(!QFileInfo::exists(joinPath(vksServiceHubPath(), package.descriptionName)));
    QVERIFY(!QFileInfo::exists(library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder));
    QVERIFY(QFileInfo::exists(archive()));
    QVERIFY(m_helper.log().contains(QLatin1String("writevksreg")));
}

// The task list makes both tasks from the catalogue's records and runs them in its lane.
void tst_VksHelper::throughTheTaskList()
{
    DownloadModel model(nullptr);
    model.parts().factories.setTaskFactory(std::make_unique<InstallTaskFactory>());
    const QString vst = testsupport::testRoot() + QStringLiteral("/opt/common/VST2");
    // Removed first, so that finding the folder after the install is queued shows it was created
    // on the way.
    QDir(vst).removeRecursively();
    model.setVst2LocationPath(vst);
    QDir(library()).removeRecursively();

    QObject catalogue;
    auto *product = new ProductObject(&catalogue);
    product->setProductID(QStringLiteral("eeeeeeee-0000-4000-8000-000000000002"));
    product->setName(QStringLiteral("Strings"));
    product->setProductType(ProductType::XQJVKS);
    auto *component = new ComponentObject;
    component->setCompID(QStringLiteral("eeeeeeee-0000-4000-8000-000000000003"));
    product->components()->add(component);
    // The removal has to take its description file name from this record, although it is added to
    // the component after the content record.
    auto *description = new SubComponentObject;
    description->setName(QStringLiteral("XML"));
    description->setInstalledFileNames({QStringLiteral("XQJ-Strings.xml")});
    auto *content = new SubComponentObject;
    content->setName(QStringLiteral("Content"));
    content->setInstalledFileNames(
        {QStringLiteral("Instruments"), QStringLiteral("Samples"), QStringLiteral("PAResources")});
    component->subComponents()->add(content);
    component->subComponents()->add(description);

    // The default package has to describe itself in "XQJ-Strings.xml", since the record above and
    // the checks below use that name.
    QVERIFY(vksfixture::makeArchive(archive(), {}));
    model.addVKSInstall(-1, product, component, archive(), library(), false);
    QVERIFY(QFileInfo(vst).isDir());
    // The cast gives null for another task type, which the next check catches before the pointer
    // is used.
    auto *install = qobject_cast<VKSInstaller *>(model.downloads()->get(0));
    QVERIFY(install);
    QCOMPARE(install->vst64Dir(), vst);
    // Nothing here calls start(): the model runs the task, and this wait keeps the event loop
    // turning until the status changes or 30 seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(install->downloadStatus(), StatusCodes::Finished, 30000);
    const QString folder = library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
    QCOMPARE(readContentDir(QStringLiteral("XQJ-Strings")), folder);
    QCOMPARE(component->location(), folder);
    QVERIFY(content->installed());
    QVERIFY(description->installed());

    // Queued after the install has finished, because the removal's source has to match the content
    // folder recorded by then.
    model.addVKSUninstall(product, component);
    // The newest task is the last entry, whether or not the finished install is still listed.
    auto *removal = qobject_cast<VKSUninstaller *>(model.downloads()->get(model.downloads()->size() - 1));
    QVERIFY(removal);
    QCOMPARE(removal->descriptionFileName(), QStringLiteral("XQJ-Strings.xml"));
    QCOMPARE(removal->source(), folder);
    QTRY_COMPARE_WITH_TIMEOUT(removal->downloadStatus(), StatusCodes::Finished, 30000);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(joinPath(vksServiceHubPath(), QStringLiteral("XQJ-Strings.xml"))));
    QVERIFY(readContentDir(QStringLiteral("XQJ-Strings")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_VksHelper)
#include "tst_vkshelper.moc"
