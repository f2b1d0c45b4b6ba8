/*
 * Checks the path constants in an environment with neither an override root nor a home folder.
 * Per-user paths must then be empty, because a tail joined to an empty home would give something
 * like /.cache at the top of the file system. Paths shared by all users do not depend on a home
 * and must keep their full values.
 */
#include "base/constants.h"

#include <QTest>

// ctest starts this program without an override root and without any home folder: the
// per-user constants must be empty, never paths below the file-system root.
class tst_ConstantsWithoutHome : public QObject
{
    Q_OBJECT
private slots:
    void userConstantsAreEmpty_data();
    void userConstantsAreEmpty();
    void allUsersConstantsStayComplete();
};

void tst_ConstantsWithoutHome::userConstantsAreEmpty_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("additionalsInstallLogPath") << additionalsInstallLogPath();
    QTest::newRow("betaCachePath") << betaCachePath();
    QTest::newRow("debugMarkerPath") << debugMarkerPath();
    // A URL, compared as text: an empty QUrl gives an empty string, whereas a bare "file:" would
    // not.
    QTest::newRow("defaultDownloadLocation") << defaultDownloadLocation().toString();
    QTest::newRow("doricoInstallLogPath") << doricoInstallLogPath();
    QTest::newRow("doricoPresetsPath") << doricoPresetsPath();
    QTest::newRow("steinbergAppDataPath") << steinbergAppDataPath();
    QTest::newRow("downloadCachePath") << downloadCachePath();
    QTest::newRow("imageCachePath") << imageCachePath();
}

void tst_ConstantsWithoutHome::userConstantsAreEmpty()
{
    // Guards the premise: with either variable set, the constants could rightly be non-empty.
    // Unset and empty both count as empty here.
    QVERIFY(qEnvironmentVariableIsEmpty("ORVANE_ROOT"));
    QVERIFY(qEnvironmentVariableIsEmpty("HOME"));
    QFETCH(QString, value);
    QCOMPARE(value, QString());
}

void tst_ConstantsWithoutHome::allUsersConstantsStayComplete()
{
    // Without an override root these are the absolute system paths, with nothing in front.
    QCOMPARE(userDatabasePath(), "/var/lib/shared-documents/.orvaneassistantdb");
    QCOMPARE(productsDataPath(), "/var/lib/XQJ/Orvane Raduziver/products/");
    QCOMPARE(vksServiceHubPath(), "/opt/common/XQJ/Service Hub");
    QCOMPARE(defaultLibraryLocation().toLocalFile(), "/var/lib/shared-documents/XQJ Content");
}

QTEST_GUILESS_MAIN(tst_ConstantsWithoutHome)
#include "tst_constants_nohome.moc"
