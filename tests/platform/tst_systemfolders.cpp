/*
 * Checks where the special folders lie and that the private runtime folder belongs to the user
 * alone. Both tests expect paths below the test root, except for the last resort in the temporary
 * folder. The second test changes environment variables of the running process, calls
 * privateRuntimeFolder() in that state and writes the saved values back before it judges the
 * result, so a wrong result does not disturb the next row.
 */
#include "platform/systemfolders.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::SpecialFolder;

class tst_SystemFolders : public QObject
{
    Q_OBJECT
private slots:
    void foldersLieBelowTheOverrideRoot_data();
    void foldersLieBelowTheOverrideRoot();
    void runtimeFolderIsPrivate_data();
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
    // With an empty test root the expected paths would be real system folders such as /opt.
    QVERIFY(!testsupport::testRoot().isEmpty());
    QCOMPARE(platform::specialFolder(folder), testsupport::testRoot() + relative);
}

void tst_SystemFolders::runtimeFolderIsPrivate_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected"); // "runtime", "home" or "temporary"
    QTest::newRow("in the runtime folder") << "runtime"
                                           << "runtime";
    QTest::newRow("no runtime folder") << "plain"
                                       << "home";
    QTest::newRow("no runtime folder, another user's folder of that name waits in the temporary folder") << "squatted"
                                                                                                         << "home";
    QTest::newRow("no runtime folder, ours open to others") << "open"
                                                            << "home";
    QTest::newRow("no runtime folder, no home") << "homeless"
                                                << "temporary";
}

void tst_SystemFolders::runtimeFolderIsPrivate()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    const QString root = testsupport::testRoot();
    // The process id and the situation keep parallel runs and the rows of one run from finding
    // each other's folders, since the temporary folder is shared.
    const QString name = QStringLiteral("orv-test-runtime-%1-%2").arg(::getpid()).arg(situation);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtimeFolder = root + QStringLiteral("/runtime");
    QDir().mkpath(runtimeFolder);
    QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (situation == QLatin1String("runtime"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    const QString squatted = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
        + QString::number(::getuid());
    if (situation == QLatin1String("squatted")) {
        // What another user could make before the program starts.
        QVERIFY(QDir().mkpath(squatted));
        // The four hexadecimal digits stand for owner, user, group and others, so this is mode
        // 0777.
        QFile::setPermissions(squatted, QFileDevice::Permissions(0x7777));
        // Only root can give a folder away. Under another account it stays ours, merely open to
        // everyone.
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    }
    const QString home = root + QStringLiteral("/home/.cache/") + name;
    // The folder exists beforehand with mode 0777; the call has to return this same path, and the
    // check at the end wants it at 0700.
    if (situation == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::setPermissions(home, QFileDevice::Permissions(0x7777)));
    }
    const QByteArray overrideRoot = qgetenv("ORVANE_ROOT");
    const QByteArray homeVariable = qgetenv("HOME");
    // Both have to go, as either could still supply a home folder.
    if (situation == QLatin1String("homeless")) {
        qunsetenv("ORVANE_ROOT");
        qunsetenv("HOME");
    }

    // The second call meets the folder that the first one returned and has to accept it.
    const QString folder = platform::privateRuntimeFolder(name);
    const QString again = platform::privateRuntimeFolder(name);
    qputenv("ORVANE_ROOT", overrideRoot);
    qputenv("HOME", homeVariable);
    qputenv("XDG_RUNTIME_DIR", runtime);
    QDir(squatted).removeRecursively();

    QVERIFY(!folder.isEmpty());
    QCOMPARE(again, folder);
    // Without a home the end of the name is left open; it must only differ from the predictable
    // name that ends in the user id.
    if (expected == QLatin1String("runtime"))
        QCOMPARE(folder, runtimeFolder + QLatin1Char('/') + name);
    else if (expected == QLatin1String("home"))
        QCOMPARE(folder, home);
    else
        QVERIFY(folder.startsWith(QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')) && folder != squatted);
    // lstat() does not follow a symbolic link, so a link to a proper folder fails the directory
    // check.
    struct stat st = {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // The other folders lie below the test root; this one would stay behind in the temporary
    // folder.
    if (expected == QLatin1String("temporary"))
        QDir(folder).removeRecursively();
}

QTEST_GUILESS_MAIN(tst_SystemFolders)
#include "tst_systemfolders.moc"
