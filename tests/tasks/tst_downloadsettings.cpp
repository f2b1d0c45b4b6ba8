/*
 * Builds a DownloadModel over a prepared settings store and compares its locations and options
 * with what the store holds afterwards. The model reads its values while it is constructed, so a
 * test writes stored values first and builds the model second. Between tests, init() empties the
 * store and deletes the default library folder. The application names, the test root, the expected
 * default folders and a fixed drive list are set up once in initTestCase() and shared by the
 * tests.
 */
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "platform/registry.h"
#include "platform/systemfolders.h"
#include "platform/volumes.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storageobject.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <limits>

// The download folders and options of the task list, loaded from the program's settings store
// at construction and written back on every change.
class tst_DownloadSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these three by name: the first two run once around the whole set, init()
    // before each test function and before each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstStartWritesTheFolderKeys();
    void storedFolders_data();
    void storedFolders();
    void favorites();
    void speedLimit();
    void storedOptions();
    void vst2LocationWritesOnlyChanges();
    void restoreDefaultPaths();
    void currentInstallLocation();
    void vksAutoInstallFollowsVeltraneHost();

private:
    // Turns the model's favourites into plain path strings in row order, so that a whole list can
    // be compared at once.
    QStringList favoritePaths(const DownloadModel &model) const;
    QString folder(const QString &name) const;

    // Filled in initTestCase() and only read after that; the three defaults are the values a model
    // is expected to fall back to.
    QString m_root;
    QString m_defaultDownloads;
    QString m_defaultLibrary;
    QString m_defaultVst2;
};

void tst_DownloadSettings::initTestCase()
{
    // A default-constructed QSettings picks its store from these two names, so they have to be set
    // before the first one is made.
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    testsupport::resetTestRoot();
    m_root = testsupport::testRoot();
    // The expected defaults are put together from the platform folders and not read from a model,
    // which keeps them independent of the code under test.
    m_defaultDownloads = platform::specialFolder(platform::SpecialFolder::Downloads);
    m_defaultLibrary = platform::specialFolder(platform::SpecialFolder::CommonDocuments)
        + QStringLiteral("/XQJ Content");
    m_defaultVst2 = platform::specialFolder(platform::SpecialFolder::CommonProgramFiles) + QStringLiteral("/VST2");
    // The downloads folder is created in advance; the library folder is not, because the tests
    // check that the model creates it.
    QVERIFY(QDir().mkpath(m_defaultDownloads));
    // "Not writable" is a path below a regular file (the tests may run as root).
    QFile regular(m_root + QStringLiteral("/regular-file"));
    // Opening for writing is what creates the file. A path such as regular-file/sub can then not
    // be created, since its parent is no folder.
    QVERIFY(regular.open(QIODevice::WriteOnly));
    // Locations read their drive through the platform layer; a fixed list keeps that quick.
    platform::Volume root;
    root.mountPoint = QStringLiteral("/");
    root.ready = true;
    // 1 TiB, or 1099511627776 bytes. The LL suffix is needed because shifting a 32-bit int by 40
    // is undefined.
    root.bytesAvailable = root.bytesTotal = 1LL << 40;
    platform::setFakeVolumes(QList<platform::Volume>{root});
}

void tst_DownloadSettings::cleanupTestCase()
{
    platform::setFakeVolumes(std::nullopt);
}

void tst_DownloadSettings::init()
{
    QSettings().clear();
    // With the folder gone before each test, its existence after construction shows that the model
    // made it.
    QDir(m_defaultLibrary).removeRecursively();
}

QString tst_DownloadSettings::folder(const QString &name) const
{
    // mkpath() creates missing parents and also succeeds when the folder exists, so a name can be
    // used again, as "mine" is in two tests. init() leaves these folders in place.
    const QString path = m_root + QStringLiteral("/folders/") + name;
    QDir().mkpath(path);
    return path;
}

QStringList tst_DownloadSettings::favoritePaths(const DownloadModel &model) const
{
    QStringList paths;
    // The cast result is dereferenced directly, so each favourite row has to be a StorageObject.
    for (int row = 0; row < model.favoritePaths()->size(); ++row)
        paths.append(qobject_cast<StorageObject *>(model.favoritePaths()->get(row))->pathString());
    return paths;
}

void tst_DownloadSettings::firstStartWritesTheFolderKeys()
{
    // Confirms the starting point set by init(); otherwise the later check that the folder exists
    // would say nothing about the model.
    QVERIFY(!QDir(m_defaultLibrary).exists());
    DownloadModel model(nullptr);
    QSettings settings;
    QCOMPARE(model.downloadLocation()->pathString(), m_defaultDownloads);
    QCOMPARE(model.libraryLocation()->pathString(), m_defaultLibrary);
    QVERIFY(QDir(m_defaultLibrary).exists());
    QCOMPARE(model.vst2Location(), m_defaultVst2);
    QCOMPARE(settings.value(QStringLiteral("Paths/downloadLocation")).toString(), m_defaultDownloads);
    QCOMPARE(settings.value(QStringLiteral("Paths/libraryLocation")).toString(), m_defaultLibrary);
    QCOMPARE(settings.value(QStringLiteral("Paths/vstLocation")).toString(), m_defaultVst2);
    // Without a stored list the favourites hold just the library folder. The download folder joins
    // it when a stored list is loaded, as favorites() expects.
    QCOMPARE(settings.value(QStringLiteral("Paths/favoritePaths")).toStringList(), QStringList{m_defaultLibrary});
    QCOMPARE(favoritePaths(model), QStringList{m_defaultLibrary});
    // Options keep their defaults and stay unwritten.
    QCOMPARE(model.speedLimit(), 0);
    QVERIFY(model.speedDisplayMbit());
    QVERIFY(!model.vksAutoInstall()); // no Veltrane Host on this computer
    // contains() is asked here because value() would return a fallback for a missing key and hide
    // whether the model had written one.
    QVERIFY(!settings.contains(QStringLiteral("Options/speedlimit")));
    QVERIFY(!settings.contains(QStringLiteral("Options/speedmbit")));
    QVERIFY(!settings.contains(QStringLiteral("Options/vksAutoInstall")));
    QCOMPARE(model.applicationLocation()->pathString(), platform::specialFolder(platform::SpecialFolder::ProgramFiles));
}

void tst_DownloadSettings::storedFolders_data()
{
    // One stored path serves both the download and the library location; "kept" tells whether the
    // model should use it or replace it by the default of each.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    // The folder is created while the table is built, before the row runs, and init() does not
    // remove it.
    QTest::newRow("writable") << folder(QStringLiteral("mine")) << true;
    QTest::newRow("below a regular file") << m_root + QStringLiteral("/regular-file/sub") << false;
    // Unlike the path above, this one could be created, yet the default is expected all the same.
    QTest::newRow("gone") << m_root + QStringLiteral("/no/such/folder") << false;
    // The key is present with an empty value here, which differs from a first start, where the key
    // is missing altogether.
    QTest::newRow("empty") << QString() << false;
}

void tst_DownloadSettings::storedFolders()
{
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    {
        // The block ends this object's life before the model is built, and its destructor writes
        // out what is pending.
        QSettings settings;
        settings.setValue(QStringLiteral("Paths/downloadLocation"), stored);
        settings.setValue(QStringLiteral("Paths/libraryLocation"), stored);
    }
    DownloadModel model(nullptr);
    const QString downloads = kept ? stored : m_defaultDownloads;
    const QString library = kept ? stored : m_defaultLibrary;
    QCOMPARE(model.downloadLocation()->pathString(), downloads);
    QCOMPARE(model.libraryLocation()->pathString(), library);
    // The default library folder is created just as a fallback: a usable stored folder leaves it
    // absent, the three other rows make it appear.
    QCOMPARE(QDir(m_defaultLibrary).exists(), !kept);
    QSettings settings;
    // A rejected path is also replaced in the store, so the next start does not meet it again.
    QCOMPARE(settings.value(QStringLiteral("Paths/downloadLocation")).toString(), downloads);
    QCOMPARE(settings.value(QStringLiteral("Paths/libraryLocation")).toString(), library);
}

void tst_DownloadSettings::favorites()
{
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    const QString gone = m_root + QStringLiteral("/regular-file/x");
    QSettings().setValue(QStringLiteral("Paths/favoritePaths"), QStringList{a, gone, b});
    DownloadModel model(nullptr);
    // Loading drops the unusable entry and puts the two default folders in front: {a, gone, b}
    // becomes library, downloads, a, b.
    QCOMPARE(favoritePaths(model), (QStringList{m_defaultLibrary, m_defaultDownloads, a, b}));

    const QString c = folder(QStringLiteral("c"));
    const QString d = folder(QStringLiteral("d"));
    model.appendToFavoritePaths(QUrl::fromLocalFile(c));
    QCOMPARE(favoritePaths(model), (QStringList{m_defaultLibrary, m_defaultDownloads, a, b, c}));
    // The sixth takes the fifth's place.
    model.appendToFavoritePaths(QUrl::fromLocalFile(d));
    const QStringList five{m_defaultLibrary, m_defaultDownloads, a, b, d};
    QCOMPARE(favoritePaths(model), five);
    QCOMPARE(QSettings().value(QStringLiteral("Paths/favoritePaths")).toStringList(), five);

    // A folder that already is a favourite changes nothing and writes nothing.
    QSettings().setValue(QStringLiteral("Paths/favoritePaths"), QStringList{QStringLiteral("marker")});
    // The marker was written past the model. A write by the model would replace it with the list
    // of five, so its survival shows that the call wrote nothing.
    model.appendToFavoritePaths(QUrl::fromLocalFile(a));
    QCOMPARE(favoritePaths(model), five);
    QCOMPARE(QSettings().value(QStringLiteral("Paths/favoritePaths")).toStringList(),
             QStringList{QStringLiteral("marker")});
}

void tst_DownloadSettings::speedLimit()
{
    DownloadModel model(nullptr);
    QSignalSpy changed(&model, &DownloadModel::speedLimitChanged);
    model.setSpeedLimit(2500);
    // The transfers get the limit times 1000, 2500 becoming 2500000, while the store keeps the
    // 2500 that was set.
    QCOMPARE(model.parts().settings.transferSpeedLimit(), 2500000);
    QCOMPARE(QSettings().value(QStringLiteral("Options/speedlimit")).toInt(), 2500);
    model.setSpeedLimit(2500);
    // The one signal comes from the first call; setting the same 2500 again emits nothing.
    QCOMPARE(changed.size(), 1);
    model.setSpeedLimit(0);
    QCOMPARE(model.parts().settings.transferSpeedLimit(), 0);
}

void tst_DownloadSettings::storedOptions()
{
    {
        QSettings settings;
        // A limit that would overflow bytes per second is bounded, not wrapped.
        settings.setValue(QStringLiteral("Options/speedlimit"), 2000000000);
        // Both values are the opposite of the defaults seen on a first start, so a model that
        // ignored the store would fail here.
        settings.setValue(QStringLiteral("Options/speedmbit"), false);
        settings.setValue(QStringLiteral("Options/vksAutoInstall"), true);
    }
    DownloadModel model(nullptr);
    // 2147483647 / 1000 is 2147483, the largest limit whose product with 1000, 2147483000, still
    // fits an int. The stored 2000000000 is cut down to it.
    QCOMPARE(model.speedLimit(), std::numeric_limits<int>::max() / 1000);
    QCOMPARE(model.parts().settings.transferSpeedLimit(), std::numeric_limits<int>::max() / 1000 * 1000);
    QVERIFY(!model.speedDisplayMbit());
    QVERIFY(model.vksAutoInstall());

    // The store is read at construction, so a second model is needed to see the new value. -7 is
    // bounded to 0 and does not become -7000.
    QSettings().setValue(QStringLiteral("Options/speedlimit"), -7);
    DownloadModel negative(nullptr);
    QCOMPARE(negative.parts().settings.transferSpeedLimit(), 0);
}

void tst_DownloadSettings::vst2LocationWritesOnlyChanges()
{
    DownloadModel model(nullptr);
    QSignalSpy changed(&model, &DownloadModel::vst2LocationChanged);
    // The constructor has already stored the default. The marker replaces it, so that a needless
    // write by the setter below would show.
    QSettings().setValue(QStringLiteral("Paths/vstLocation"), QStringLiteral("marker"));
    model.setVst2Location(QUrl::fromLocalFile(m_defaultVst2));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("Paths/vstLocation")).toString(), QStringLiteral("marker"));
    const QString other = folder(QStringLiteral("vst"));
    // Sets the location by property name and as URL text; the getter is still expected to return
    // the plain local path.
    model.setProperty("vst2Location", QUrl::fromLocalFile(other).toString());
    QCOMPARE(model.vst2Location(), other);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("Paths/vstLocation")).toString(), other);
}

void tst_DownloadSettings::restoreDefaultPaths()
{
    DownloadModel model(nullptr);
    const QString mine = folder(QStringLiteral("mine"));
    // The location objects are changed directly, without a setter of the model, and the store has
    // to follow all the same.
    model.downloadLocation()->setPathUrl(QUrl::fromLocalFile(mine));
    model.libraryLocation()->setPathUrl(QUrl::fromLocalFile(mine));
    model.setVst2Location(QUrl::fromLocalFile(mine));
    QCOMPARE(QSettings().value(QStringLiteral("Paths/downloadLocation")).toString(), mine);
    QCOMPARE(QSettings().value(QStringLiteral("Paths/libraryLocation")).toString(), mine);
    model.restoreDefaultPaths();
    QSettings settings;
    // All three locations were moved to the same folder first, so one that was not restored would
    // still show that folder here.
    QCOMPARE(settings.value(QStringLiteral("Paths/downloadLocation")).toString(), m_defaultDownloads);
    QCOMPARE(settings.value(QStringLiteral("Paths/libraryLocation")).toString(), m_defaultLibrary);
    QCOMPARE(settings.value(QStringLiteral("Paths/vstLocation")).toString(), m_defaultVst2);
}

void tst_DownloadSettings::currentInstallLocation()
{
    DownloadModel model(nullptr);
    ProductObject product;
    product.setLocation(folder(QStringLiteral("installed")));
    product.setStatus(StatusCodes::Update);
    model.updateCurrentInstallLocation(&product);
    // A product with an update pending is installed already, so its own folder is shown.
    QCOMPARE(model.currentInstallLocation()->pathString(), product.location());
    product.setStatus(StatusCodes::NotInstalled);
    model.updateCurrentInstallLocation(&product);
    // The product still carries its old location, but as it is not installed the library folder
    // counts instead.
    QCOMPARE(model.currentInstallLocation()->pathString(), m_defaultLibrary);
}

// Without a stored choice, VKS content is installed automatically when Veltrane Host is
// found: an uninstall entry of that name whose install folder exists. The choice is then stored.
void tst_DownloadSettings::vksAutoInstallFollowsVeltraneHost()
{
    {
        // The key handle goes out of scope with this block, before the model is constructed.
        const auto entry = platform::openRegistryKey(QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrane Host"));
        QVERIFY(entry);
        entry->setValue(QStringLiteral("DisplayName"), QStringLiteral("XQJ Veltrane Host"));
        // folder() also creates the directory, which matters because an entry whose install folder
        // does not exist would not count.
        entry->setValue(QStringLiteral("InstallLocation"), folder(QStringLiteral("Veltrane Host")));
    }
    DownloadModel model(nullptr);
    QVERIFY(model.vksAutoInstall());
    // A missing key would give an invalid QVariant, which is not equal to true, so this also shows
    // that the key was written.
    QCOMPARE(QSettings().value(QStringLiteral("Options/vksAutoInstall")), QVariant(true));
    // init() empties the settings but not the registry, so the entry is taken out by deleting the
    // file that holds it.
    QFile::remove(platform::registryHiveFile(platform::RegistryHive::LocalMachine));
}

// Runs with a QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_DownloadSettings)
#include "tst_downloadsettings.moc"
