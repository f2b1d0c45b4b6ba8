/*
 * Compares the program's path constants with the folder layout expected below the override root,
 * and checks the values that do not depend on it. The data function calls each path function once
 * and pairs the result with its expected tail; the test then puts the root in front and compares.
 * A last test changes the environment variable in mid-run to show that the paths do not follow it,
 * and restores it for whatever runs afterwards.
 */
#include "base/constants.h"
#include "tests/support/testsupport.h"

#include <QTest>

// ctest gives this program an override root: every constant lies below it.
class tst_Constants : public QObject
{
    Q_OBJECT
private slots:
    void pathsBelowTheOverrideRoot_data();
    void pathsBelowTheOverrideRoot();
    void fixedValues();
    void fixedForTheRun();
};

void tst_Constants::pathsBelowTheOverrideRoot_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("relative");
    // The per-user data and cache folders as they appear below the override root. With a root of
    // /tmp/r, imageCachePath() must give /tmp/r/home/.cache/XQJ/Orvane Raduziver/imagecache/.
    const QString roaming = "/home/.local/share";
    const QString local = "/home/.cache";
    QTest::newRow("additionalsInstallLogPath")
        << additionalsInstallLogPath() << roaming + "/XQJ/Orvane Raduziver/additionals_install_log.json";
    // A trailing slash is part of the value: callers can append a file name directly where there
    // is one, but not to vksServiceHubPath, which has none.
    QTest::newRow("betaCachePath") << betaCachePath() << local + "/XQJ/Orvane Raduziver/betacache/";
    QTest::newRow("debugMarkerPath") << debugMarkerPath() << roaming + "/XQJ/Orvane Raduziver/debug.json";
    QTest::newRow("defaultLibraryLocation")
        << defaultLibraryLocation().toLocalFile() << "/var/lib/shared-documents/XQJ Content";
    QTest::newRow("defaultDownloadLocation") << defaultDownloadLocation().toLocalFile() << "/home/Downloads";
    QTest::newRow("doricoInstallLogPath")
        << doricoInstallLogPath() << roaming + "/XQJ/Orvane Raduziver/dorico_install_log.txt";
    QTest::newRow("doricoPresetsPath") << doricoPresetsPath() << roaming + "/XQJ/Orvane Raduziver/Dorico Presets/";
    QTest::newRow("steinbergAppDataPath") << steinbergAppDataPath() << roaming + "/Steinberg/";
    QTest::newRow("downloadCachePath") << downloadCachePath() << local + "/XQJ/Orvane Raduziver/downloadcache/";
    QTest::newRow("imageCachePath") << imageCachePath() << local + "/XQJ/Orvane Raduziver/imagecache/";
    QTest::newRow("vksServiceHubPath") << vksServiceHubPath() << "/opt/common/XQJ/Service Hub";
    QTest::newRow("userDatabasePath") << userDatabasePath() << "/var/lib/shared-documents/.orvaneassistantdb";
    QTest::newRow("productsDataPath") << productsDataPath() << "/var/lib/XQJ/Orvane Raduziver/products/";
}

void tst_Constants::pathsBelowTheOverrideRoot()
{
    QFETCH(QString, value);
    QFETCH(QString, relative);
    // With an empty root the all-users rows would still match, as their tails are then the real
    // paths, and the override would go untested.
    QVERIFY(!testsupport::testRoot().isEmpty());
    QCOMPARE(value, testsupport::testRoot() + relative);
}

void tst_Constants::fixedValues()
{
    QCOMPARE(doricoVersionNames(), QStringList({"Dorico 3.5", "Dorico 4", "Dorico 5", "Dorico 6"}));
    QCOMPARE(xqjRegistryKey(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\");
    // Each escaped backslash counts once: 18 + 1 + 8 + 1 + 3 + 1 = 32. Code that cuts the prefix
    // off by length depends on the closing backslash.
    QCOMPARE(xqjRegistryKey().size(), 32);
    QVERIFY(defaultLibraryLocation().isLocalFile());
    QVERIFY(defaultDownloadLocation().isLocalFile());
}

// The paths are fixed at their first use: moving the override root later changes none.
void tst_Constants::fixedForTheRun()
{
    // A lambda, so that each call asks all the functions again instead of reusing a stored list.
    const auto all = [] {
        return QStringList{additionalsInstallLogPath(),
                           betaCachePath(),
                           debugMarkerPath(),
                           defaultLibraryLocation().toString(),
                           defaultDownloadLocation().toString(),
                           doricoInstallLogPath(),
                           doricoPresetsPath(),
                           steinbergAppDataPath(),
                           downloadCachePath(),
                           imageCachePath(),
                           vksServiceHubPath(),
                           userDatabasePath(),
                           productsDataPath()};
    };
    // Must come before the variable changes: this call ensures that each path has had its first
    // use under the original root.
    const QStringList before = all();
    const QByteArray root = qgetenv("ORVANE_ROOT");
    qputenv("ORVANE_ROOT", root + "/moved");
    const QStringList after = all();
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // would keep the moved root.
    qputenv("ORVANE_ROOT", root);
    QCOMPARE(after, before);
}

QTEST_GUILESS_MAIN(tst_Constants)
#include "tst_constants.moc"
