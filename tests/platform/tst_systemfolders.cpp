#include "platform/systemfolders.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using platform::SpecialFolder;

class tst_SystemFolders : public QObject
{
    Q_OBJECT
private slots:
    void foldersLieBelowTheOverrideRoot_data();
    void foldersLieBelowTheOverrideRoot();
    void runtimeFolderIsPrivate();
};

void tst_SystemFolders::foldersLieBelowTheOverrideRoot_data()
{
    QTest::addColumn<SpecialFolder>("folder");
    QTest::addColumn<QString>("relative");
    QTest::newRow("roaming") << SpecialFolder::RoamingAppData << "/home/.local/share";
    QTest::newRow("local") << SpecialFolder::LocalAppData << "/home/.cache";
    QTest::newRow("common data") << SpecialFolder::CommonAppData << "/var/lib";
    QTest::newRow("common documents") << SpecialFolder::CommonDocuments << "/var/lib/shared-documents";
    QTest::newRow("program files") << SpecialFolder::ProgramFiles << "/opt";
    QTest::newRow("common program files") << SpecialFolder::CommonProgramFiles << "/opt/common";
    QTest::newRow("desktop") << SpecialFolder::Desktop << "/home/Desktop";
    QTest::newRow("downloads") << SpecialFolder::Downloads << "/home/Downloads";
}

void tst_SystemFolders::foldersLieBelowTheOverrideRoot()
{
    QFETCH(SpecialFolder, folder);
    QFETCH(QString, relative);
    QVERIFY(!testsupport::testRoot().isEmpty());
    QCOMPARE(platform::specialFolder(folder), testsupport::testRoot() + relative);
}

void tst_SystemFolders::runtimeFolderIsPrivate()
{
    const QString folder = platform::privateRuntimeFolder();
    QVERIFY(!folder.isEmpty());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

QTEST_GUILESS_MAIN(tst_SystemFolders)
#include "tst_systemfolders.moc"
