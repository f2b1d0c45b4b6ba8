/*
 * Runs the VKS install and uninstall tasks from start to end signal against a scratch folder tree
 * and checks what they leave behind. init() gives every test an emptied test root, a listening
 * fake helper and a product with one component; the task then works on real files while the fake
 * records its requests and answers with the reply codes a test sets. runToEnd() turns the outcome
 * of a run into one string, so success, cancellation and error text are compared in the same way.
 * After that the tests look at the disk, the recorded requests and the stored locations.
 */
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/installers/vksinstaller.h"
#include "tasks/installers/vksuninstaller.h"
#include "tests/support/fakeinstallhelper.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/vksfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::FakeInstallHelper;

namespace {

// Runs a task to its end: "finished", or the status text it was cancelled with.
QString runToEnd(DownloadWrapper &task, bool stopAtOnce = false)
{
    // Both spies are attached before start(), so an end signal sent from inside start() is counted
    // as well.
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
    task.start();
    // The stop comes before control returns to the event loop, so the task gets it at the earliest
    // point after its start.
    if (stopAtOnce)
        task.stop();
    if (!QTest::qWaitFor([&] { return finished.size() + cancelled.size() > 0; }, 30000))
        return QStringLiteral("timeout");
    QTest::qWait(50); // nothing further may arrive
    // A task must end exactly once. Finished followed by cancelled, or the same signal twice,
    // gives "several", which matches none of the texts the tests expect.
    if (finished.size() + cancelled.size() != 1)
        return QStringLiteral("several");
    // A cancelled task is told apart by its status text: "Cancelled!" after a stop, "Error: ..."
    // after a failure.
    return finished.size() ? QStringLiteral("finished") : task.statusText();
}

// Tests use this both to place a description file on disk and to build the path expected in a
// helper request, so the two agree.
QString serviceHubFile(const QString &name)
{
    return joinPath(vksServiceHubPath(), name);
}

} // namespace

// The slots ending in _data feed the rows of the test with the same name. init() and cleanup() run
// around every row, so no row sees the files or requests of another.
class tst_VksTasks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unpackOnly();
    void install_data();
    void install();
    void unusableContentFolders_data();
    void unusableContentFolders();
    void badArchives_data();
    void badArchives();
    void stopWhileUnpacking();
    void refusedRequests_data();
    void refusedRequests();
    void withoutHelper();
    void cleanUpKeepsOtherContent_data();
    void cleanUpKeepsOtherContent();
    void uninstall_data();
    void uninstall();
    void uninstallRefusals_data();
    void uninstallRefusals();
    void uninstallRefusesEmptyFolder();

private:
    // The path must end in a four-character suffix, because the tests derive the unpacked folder
    // with chopped(4): ".../Strings.zip" becomes ".../Strings".
    QString archive() const { return testsupport::testRoot() + QStringLiteral("/home/Downloads/Strings.zip"); }
    QString library() const { return testsupport::testRoot() + QStringLiteral("/VKS"); }
    // Installs the fixture with the fake's replies; the requests it got.
    QString install(VKSInstaller &task, const vksfixture::Package &package = {});

    // Null after withoutHelper() has dropped it; the reset in cleanup() then does nothing.
    std::unique_ptr<FakeInstallHelper> m_helper;
    std::unique_ptr<ProductObject> m_product;
    // Not deleted by this class. init() hands it to the component list of m_product, so it must
    // not be used once cleanup() has reset the product.
    ComponentObject *m_component = nullptr;
};

// The test root is emptied first, so that nothing created afterwards is wiped. If the fake cannot
// listen, QVERIFY fails here and Qt Test skips the test function.
void tst_VksTasks::init()
{
    testsupport::resetTestRoot();
    m_helper = std::make_unique<FakeInstallHelper>();
    QVERIFY(m_helper->listen());
    m_product = std::make_unique<ProductObject>();
    m_product->setName(QStringLiteral("Strings"));
    m_product->setProductID(QStringLiteral("a1b2c3d4-1111-4222-8333-944455556666"));
    m_product->setProductType(ProductType::XQJVKS);
    m_component = new ComponentObject();
    m_component->setCompID(QStringLiteral("f1e2d3c4-7777-4888-9999-a0b1c2d3e4f5"));
    m_product->components()->add(m_component);
}

void tst_VksTasks::cleanup()
{
    m_product.reset();
    m_helper.reset();
}

// Everything is set before runToEnd() starts the task. If the archive cannot be made, the text "no
// archive" is returned in place of a status, so the caller's comparison fails with a readable
// reason.
QString tst_VksTasks::install(VKSInstaller &task, const vksfixture::Package &package)
{
    if (!vksfixture::makeArchive(archive(), package))
        return QStringLiteral("no archive");
    task.setSource(archive());
    task.setDestination(library());
    // Given with forward slashes; install() expects it in the registry request as \opt\VST2.
    task.setVst64Dir(QStringLiteral("/opt/VST2"));
    task.setProduct(m_product.get());
    task.setComponent(m_component);
    return runToEnd(task);
}

// With unpackOnly set, the task needs neither destination nor product. It ends with filePath()
// pointing at the package description in the unpacked folder, and it keeps the archive and sends
// the helper nothing.
void tst_VksTasks::unpackOnly()
{
    QVERIFY(vksfixture::makeArchive(archive(), {}));
    VKSInstaller task;
    QCOMPARE(task.statusText(), QStringLiteral("Install pending..."));
    QCOMPARE(task.downloadType(), DownloadType::VKSInstall);
    task.setSource(archive());
    task.setUnpackOnly(true);
    QCOMPARE(runToEnd(task), QStringLiteral("finished"));
    // Removes ".zip", so the archive "Strings.zip" is expected to unpack into the folder "Strings"
    // beside it.
    const QString unpacked = archive().chopped(4);
    QCOMPARE(task.filePath(), unpacked + QStringLiteral("/Strings.xqjinfo"));
    QCOMPARE(task.statusText(), QStringLiteral("Finished!"));
    QVERIFY(
        QFileInfo(unpacked + QLatin1Char('/') + vksfixture::contentFolder + QStringLiteral("/readme.txt")).isFile());
    QVERIFY(QFileInfo::exists(archive()));
    QVERIFY(m_helper->requests().isEmpty());

    // A folder of the archive's name that is already there is left alone.
    VKSInstaller second;
    // The first run kept the archive, so the same source can be unpacked again; the second result
    // must land in "Strings (2)".
    second.setSource(archive());
    second.setUnpackOnly(true);
    QCOMPARE(runToEnd(second), QStringLiteral("finished"));
    QCOMPARE(second.filePath(), unpacked + QStringLiteral(" (2)/Strings.xqjinfo"));
}

// Rows vary the singleComp flag of the package, the folders left out through setFileList() and a
// location the product may already have. The expected files and folders follow from these three.
void tst_VksTasks::install_data()
{
    QTest::addColumn<bool>("singleComp");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QString>("productLocation");
    QTest::addColumn<QStringList>("installed"); // below the target content folder
    QTest::addColumn<QStringList>("installedFolders");

    const QString noLocation;
    // The order matters, since the list is compared element by element with what filesBelow()
    // returns: capitals come before lower case, and ".hidden.zcw" before "Long".
    QStringList all{QStringLiteral("Instruments/Strings.nki"), QStringLiteral("PAResources/image.png"),
                    QStringLiteral("Samples/.hidden.zcw"), QStringLiteral("Samples/Long/violins.zcw"),
                    QStringLiteral("readme.txt")};
    // Drops "readme.txt", which therefore has to stay last in the list above. Without singleComp,
    // files lying directly in the content folder are not installed.
    QStringList subs = all;
    subs.removeLast();
    QTest::newRow("sub-folders one by one")
        << false << QStringList{} << noLocation << subs
        << QStringList{QStringLiteral("Instruments"), QStringLiteral("PAResources"), QStringLiteral("Samples")};
    QStringList withoutSamples{QStringLiteral("Instruments/Strings.nki"), QStringLiteral("PAResources/image.png")};
    QTest::newRow("a left-out sub-folder")
        << false << QStringList{QStringLiteral("Samples")} << noLocation << withoutSamples
        << QStringList{QStringLiteral("Instruments"), QStringLiteral("PAResources")};
    // With singleComp the readme is installed too, and the task reports no installed folders.
    QTest::newRow("one folder, every file") << true << QStringList{} << noLocation << all << QStringList{};
    QTest::newRow("product already has a location")
        << false << QStringList{} << QStringLiteral("/Existing") << subs
        << QStringList{QStringLiteral("Instruments"), QStringLiteral("PAResources"), QStringLiteral("Samples")};
}

// Checks a successful install from several sides: bytes on disk, reported folders, helper requests
// in order, removal of the sources, and the locations stored in the catalogue objects.
void tst_VksTasks::install()
{
    QFETCH(bool, singleComp);
    QFETCH(QStringList, leftOut);
    QFETCH(QString, productLocation);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, installedFolders);

    // Without a product location the task adds "XQJ VKS" below the library. An existing location
    // is used as it stands, so "/Existing" gives the content folder "<root>/Existing/Strings
    // Content".
    const QString destination = productLocation.isEmpty() ? library() + QStringLiteral("/XQJ VKS")
                                                          : testsupport::testRoot() + productLocation;
    m_product->setLocation(productLocation.isEmpty() ? QString() : destination);
    const QString content = destination + QLatin1Char('/') + vksfixture::contentFolder;
    // An older file is replaced.
    testsupport::writeFileBytes(content + QStringLiteral("/Instruments/Strings.nki"), "old instrument");

    vksfixture::Package package;
    package.info[QStringLiteral("singleComp")] = singleComp;
    VKSInstaller task;
    task.setFileList(leftOut);
    QCOMPARE(install(task, package), QStringLiteral("finished"));
    QCOMPARE(task.statusText(), QStringLiteral("Finished!"));
    QCOMPARE(task.progress(), 1.0);
    QCOMPARE(task.downloadStatus(), StatusCodes::Finished);

    // Comparing the whole listing also proves the negative cases: a left-out "Samples" folder or
    // an uninstalled readme would show up as an extra entry.
    QCOMPARE(testsupport::filesBelow(content), installed);
    const QMap<QString, QByteArray> files = vksfixture::contentFiles();
    for (const QString &name : installed)
        QCOMPARE(testsupport::readFileBytes(content + QLatin1Char('/') + name), files.value(name));
    QStringList expectedFolders;
    for (const QString &folder : installedFolders)
        expectedFolders << content + QLatin1Char('/') + folder;
    // Sorted because the test does not depend on the order in which the task reports its folders;
    // the expected list is already in sorted order.
    QStringList folders = task.installedFolders();
    folders.sort();
    QCOMPARE(folders, expectedFolders);

    // The description is written before the registry values. Its request ends with the byte count,
    // 36 for the fixture's text. The registry request carries the description's name without
    // ".xml", both folders with backslashes, and the currentVersion of the package.
    QCOMPARE(m_helper->requests(),
             (QStringList{QStringLiteral("writefile ") + serviceHubFile(QStringLiteral("XQJ-Strings.xml"))
                              + QStringLiteral(" ") + QString::number(package.description.size()),
                          QStringLiteral("writevksreg XQJ-Strings \\opt\\VST2 ") + toBackslashes(content)
                              + QStringLiteral(" 1.2.0")}));
    QVERIFY(!QFileInfo::exists(archive()));
    QVERIFY(!QFileInfo::exists(archive().chopped(4)));
    // The product stores the parent folder and the component the content folder inside it;
    // uninstall() sets up the same pair.
    QCOMPARE(m_product->location(), destination);
    QCOMPARE(m_component->location(), content);
}

// Names that would lead out of the destination or denote the destination itself. From "XQJ VKS",
// the name "../x" would reach "x" directly below the library.
void tst_VksTasks::unusableContentFolders_data()
{
    QTest::addColumn<QString>("contentFolder");
    QTest::newRow("parent step") << "../x";
    QTest::newRow("absolute") << "/x";
    QTest::newRow("empty") << "";
}

void tst_VksTasks::unusableContentFolders()
{
    QFETCH(QString, contentFolder);
    vksfixture::Package package;
    package.info[QStringLiteral("contentFolder")] = contentFolder;
    // Stands for another product in the same destination. Were an empty name accepted, the content
    // folder would be "XQJ VKS" itself, and cleaning it up would take this file along.
    const QString neighbour = library() + QStringLiteral("/XQJ VKS/Other/keep.nki");
    testsupport::writeFileBytes(neighbour, "keep");
    VKSInstaller task;
    const QString ended = install(task, package);
    QVERIFY2(ended.startsWith(QLatin1String("Error: The package description names no valid content folder")),
             qPrintable(ended));
    QVERIFY(m_helper->requests().isEmpty());
    // The neighbour must be the single file below the library, so nothing may have been copied
    // before the name was rejected.
    QCOMPARE(testsupport::filesBelow(library()), QStringList{QStringLiteral("XQJ VKS/Other/keep.nki")});
    QVERIFY(testsupport::filesBelow(testsupport::testRoot() + QStringLiteral("/x")).isEmpty());
    // A failed install keeps its archive for a retry; the unpacked folder goes.
    QVERIFY(QFileInfo::exists(archive()));
    QVERIFY(!QFileInfo::exists(archive().chopped(4)));
    QVERIFY(m_product->location().isEmpty());
}

// Empty bytes mean that no file is written at all. The first and last rows expect the same error
// beginning, while the damaged file is expected to get as far as unzipping.
void tst_VksTasks::badArchives_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a ZIP") << "Strings.xqjvks" << QByteArray("PK") << "Error: The VKS archive";
    // Starts with the signature of a ZIP local file header, but no valid archive follows it.
    QTest::newRow("damaged") << "Strings.zip" << QByteArray("PK\x03\x04 not really a zip file")
                             << "Error: Could not unzip VKS installer";
    QTest::newRow("missing") << "Gone.zip" << QByteArray() << "Error: The VKS archive";
}

void tst_VksTasks::badArchives()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = testsupport::testRoot() + QStringLiteral("/home/Downloads/") + name;
    if (!bytes.isEmpty())
        testsupport::writeFileBytes(path, bytes);
    VKSInstaller task;
    task.setSource(path);
    task.setDestination(library());
    const QString ended = runToEnd(task);
    QVERIFY2(ended.startsWith(error), qPrintable(ended));
    QCOMPARE(task.downloadStatus(), StatusCodes::Cancelled);
    QVERIFY(!task.running());
    QCOMPARE(QFileInfo::exists(path), !bytes.isEmpty());
    // The listing must hold the source file and nothing else, so a partly unpacked folder left
    // beside it would fail the test.
    QCOMPARE(testsupport::filesBelow(testsupport::testRoot() + QStringLiteral("/home/Downloads")),
             bytes.isEmpty() ? QStringList{} : QStringList{name});
    QVERIFY(m_helper->requests().isEmpty());
}

// A stop by the user differs from a failure: the archive is deleted along with the unpacked
// folder, and no retry is offered.
void tst_VksTasks::stopWhileUnpacking()
{
    QVERIFY(vksfixture::makeArchive(archive(), {}));
    VKSInstaller task;
    task.setSource(archive());
    task.setDestination(library());
    QCOMPARE(runToEnd(task, true), QStringLiteral("Cancelled!"));
    QVERIFY(!task.retryPossible());
    QVERIFY(!QFileInfo::exists(archive()));
    QVERIFY(!QFileInfo::exists(archive().chopped(4)));
    QVERIFY(testsupport::filesBelow(library()).isEmpty());
    QVERIFY(m_helper->requests().isEmpty());
}

// Reply codes are used up in request order. 1 accepts a request, while 2 and 3 both make the
// install fail with the same text, so {1, 2} accepts the description file and refuses the registry
// values.
void tst_VksTasks::refusedRequests_data()
{
    QTest::addColumn<QList<qint32>>("replies");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests"); // before the clean-up's deletion of the description
    QTest::newRow("writefile refused") << QList<qint32>{2}
                                       << "Error: The install helper could not write the VKS description file" << 1;
    QTest::newRow("writefile error") << QList<qint32>{3}
                                     << "Error: The install helper could not write the VKS description file" << 1;
    QTest::newRow("writevksreg refused") << QList<qint32>{1, 2}
                                         << "Error: The install helper could not write the VKS registry values" << 2;
}

void tst_VksTasks::refusedRequests()
{
    QFETCH(QList<qint32>, replies);
    QFETCH(QString, error);
    QFETCH(int, requests);
    m_helper->setReplyCodes(replies);
    VKSInstaller task;
    const QString ended = install(task);
    QVERIFY2(ended.startsWith(error), qPrintable(ended));
    QCOMPARE(task.downloadStatus(), StatusCodes::Cancelled);
    // The clean-up removed what the install began and the description file with it.
    const QStringList sent = m_helper->requests();
    // One more than the row's count, for the clean-up's own request. The registry row gives
    // writefile, writevksreg and deletefile, three in all.
    QCOMPARE(sent.size(), requests + 1);
    // Expected even where writefile itself was refused, so the clean-up does not depend on that
    // request having succeeded.
    QCOMPARE(sent.last(), QStringLiteral("deletefile ") + serviceHubFile(QStringLiteral("XQJ-Strings.xml")));
    QVERIFY(!QFileInfo::exists(library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder));
    QVERIFY(!QFileInfo::exists(archive().chopped(4)));
    QVERIFY(QFileInfo::exists(archive()));
    QVERIFY(m_product->location().isEmpty());
}

void tst_VksTasks::withoutHelper()
{
    // Destroys the fake that init() started, so the task finds nobody to talk to. The content
    // folder must be gone afterwards and the archive kept.
    m_helper.reset();
    VKSInstaller task;
    const QString ended = install(task);
    QVERIFY2(ended.startsWith(QLatin1String("Error: The install helper is not running")), qPrintable(ended));
    QVERIFY(!QFileInfo::exists(library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder));
    QVERIFY(QFileInfo::exists(archive()));
}

// Decides what a failed install may remove: a foreign folder keeps the content folder alive,
// whereas one holding just resource folders such as ".previews" is removed whole.
void tst_VksTasks::cleanUpKeepsOtherContent_data()
{
    QTest::addColumn<QString>("present"); // a folder of the content folder before the install
    QTest::addColumn<bool>("kept");
    QTest::newRow("another product's folder") << "Other Instruments" << true;
    QTest::newRow("resource folders only") << ".previews" << false;
}

void tst_VksTasks::cleanUpKeepsOtherContent()
{
    QFETCH(QString, present);
    QFETCH(bool, kept);
    const QString content = library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
    testsupport::writeFileBytes(content + QLatin1Char('/') + present + QStringLiteral("/file"), "before");
    // Accepts the description file and refuses the registry values, so the failure comes late,
    // when the content has already been installed.
    m_helper->setReplyCodes({1, 2});
    VKSInstaller task;
    QVERIFY(install(task).startsWith(QLatin1String("Error: ")));
    QCOMPARE(QFileInfo::exists(content), kept);
    if (kept) {
        // The resource folders are never removed one by one.
        QCOMPARE(testsupport::filesBelow(content),
                 (QStringList{present + QStringLiteral("/file"), QStringLiteral("PAResources/image.png")}));
        QCOMPARE(m_helper->requests().size(), 2); // no deletion of the description
    } else {
        QVERIFY(m_helper->requests().last().startsWith(QLatin1String("deletefile ")));
    }
}

// Requests to the helper are expected just where the content folder disappears. While other
// content remains, the description file and the registry values stay, and so do the resource
// folders.
void tst_VksTasks::uninstall_data()
{
    QTest::addColumn<QStringList>("present"); // folders of the content folder
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("descriptionThere");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("remaining"); // folders of the content folder afterwards

    // The two dots are deliberate for the case: the registry request is expected to use
    // "XQJ-Strings", the part before the first dot, not "XQJ-Strings.v2".
    const QString file = QStringLiteral("deletefile ") + serviceHubFile(QStringLiteral("XQJ-Strings.v2.xml"));
    const QString values = QStringLiteral("deletevksreg XQJ-Strings");
    const QStringList ours{QStringLiteral("Instruments"), QStringLiteral("Samples"), QStringLiteral("PAResources"),
                           QStringLiteral(".previews")};
    const QStringList entries{QStringLiteral("Instruments"), QStringLiteral("Samples"), QStringLiteral("PAResources"),
                              QStringLiteral(".previews"), QStringLiteral("XQJ-Strings.v2.xml")};
    QTest::newRow("only resources remain") << ours << entries << true << QStringList{file, values} << QStringList{};
    // A missing description file is no error; its request is left out and the registry values are
    // still deleted.
    QTest::newRow("description file already gone") << ours << entries << false << QStringList{values} << QStringList{};
    QTest::newRow("other content remains")
        << ours + QStringList{QStringLiteral("Other")} << entries << true << QStringList{}
        << QStringList{QStringLiteral(".previews"), QStringLiteral("Other"), QStringLiteral("PAResources")};
    // Seen from the content folder, "../Outside" is the folder in which uninstall() puts its
    // "keep" file. The entry must be skipped without stopping the rest of the removal.
    QTest::newRow("unsafe entries are passed over")
        << ours << entries + QStringList{QStringLiteral("../Outside"), QStringLiteral("/abs")} << true
        << QStringList{file, values} << QStringList{};
}

void tst_VksTasks::uninstall()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, entries);
    QFETCH(bool, descriptionThere);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, remaining);

    const QString content = library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
    for (const QString &folder : present)
        testsupport::writeFileBytes(content + QLatin1Char('/') + folder + QStringLiteral("/file"), "x");
    const QString outside = library() + QStringLiteral("/XQJ VKS/Outside/file");
    testsupport::writeFileBytes(outside, "keep");
    if (descriptionThere)
        testsupport::writeFileBytes(serviceHubFile(QStringLiteral("XQJ-Strings.v2.xml")), "<xml/>");
    m_product->setLocation(library() + QStringLiteral("/XQJ VKS"));
    m_component->setLocation(content);

    VKSUninstaller task;
    QCOMPARE(task.downloadType(), DownloadType::RemoveProduct);
    task.setSource(content);
    task.setInstalledEntries(entries);
    task.setDescriptionFileName(QStringLiteral("XQJ-Strings.v2.xml"));
    task.setProduct(m_product.get());
    task.setComponent(m_component);
    QCOMPARE(runToEnd(task), QStringLiteral("finished"));
    task.stop(); // has no effect
    QCOMPARE(task.statusText(), QStringLiteral("Finished!"));
    QCOMPARE(task.progress(), 1.0);
    QCOMPARE(m_helper->requests(), requests);
    // QDir::Hidden is needed to see ".previews". For a folder that no longer exists entryList()
    // returns an empty list, which suits the rows where nothing remains.
    QCOMPARE(QDir(content).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), remaining);
    QCOMPARE(QFileInfo::exists(content), !remaining.isEmpty());
    QCOMPARE(testsupport::readFileBytes(outside), QByteArray("keep"));
    // The component's location is cleared in every row, the product's just when the content folder
    // has gone.
    QVERIFY(m_component->location().isEmpty());
    QCOMPARE(m_product->location().isEmpty(), remaining.isEmpty());
}

void tst_VksTasks::uninstallRefusals_data()
{
    QTest::addColumn<QList<qint32>>("replies");
    QTest::addColumn<QString>("error");
    QTest::newRow("deletefile refused") << QList<qint32>{2}
                                        << "Error: The install helper could not delete the VKS description file";
    // The first reply lets the description file go, so the refusal meets the second request.
    QTest::newRow("deletevksreg refused")
        << QList<qint32>{1, 2} << "Error: The install helper could not delete the VKS registry values";
}

void tst_VksTasks::uninstallRefusals()
{
    QFETCH(QList<qint32>, replies);
    QFETCH(QString, error);
    m_helper->setReplyCodes(replies);
    const QString content = library() + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
    testsupport::writeFileBytes(content + QStringLiteral("/Samples/file"), "x");
    // The file has to exist, since the task sends no deletefile request for a missing one and the
    // first reply would then answer the registry request.
    testsupport::writeFileBytes(serviceHubFile(QStringLiteral("XQJ-Strings.xml")), "<xml/>");
    VKSUninstaller task;
    task.setSource(content);
    task.setInstalledEntries({QStringLiteral("Samples"), QStringLiteral("XQJ-Strings.xml")});
    task.setDescriptionFileName(QStringLiteral("XQJ-Strings.xml"));
    const QString ended = runToEnd(task);
    QVERIFY2(ended.startsWith(error), qPrintable(ended));
    QCOMPARE(task.downloadStatus(), StatusCodes::Cancelled);
    QVERIFY(!task.running());
}

// With no source set, the relative entry "Samples" would resolve against the current directory.
// The test therefore makes a folder with a "Samples" inside it current and checks that the task
// refuses and leaves it alone.
void tst_VksTasks::uninstallRefusesEmptyFolder()
{
    const QString work = testsupport::testRoot() + QStringLiteral("/work");
    testsupport::writeFileBytes(work + QStringLiteral("/Samples/file"), "kept");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work);
    VKSUninstaller task;
    task.setInstalledEntries({QStringLiteral("Samples")});
    const QString ended = runToEnd(task);
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave later
    // tests in the wrong directory.
    QDir::setCurrent(previous);
    QCOMPARE(ended, QStringLiteral("Error: The VKS content folder \"\" is not a valid folder"));
    QCOMPARE(testsupport::readFileBytes(work + QStringLiteral("/Samples/file")), QByteArray("kept"));
    QVERIFY(m_helper->requests().isEmpty());
}

// Provides a QCoreApplication, whose event loop the waits in runToEnd() need, without requiring a
// display.
QTEST_GUILESS_MAIN(tst_VksTasks)
#include "tst_vkstasks.moc"
