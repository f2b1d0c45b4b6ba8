/*
 * Tests the registry that is kept in one INI file per hive and used through QSettings. A key path
 * is parsed into hive and key, openRegistryKey() returns an object placed at that key, and
 * registrySubkeys() lists the names directly below one. Every test starts from a fresh root, so it
 * sees only keys it wrote itself. The program also serves as its own second process: started with
 * childEnv set, main() writes one key and ends instead of running the tests.
 */
#include "platform/registry.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdlib>

using platform::RegistryHive;

namespace {

// Only whether the variable is set counts, not its value.
constexpr char childEnv[] = "ORV_REGISTRY_CHILD_WRITE";
// Has no separator at its end, so the tests add one before a name; vksKey ends in one and takes
// names directly.
const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString vksKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\");

} // namespace

class tst_Registry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keyPaths_data();
    void keyPaths();
    void hivesLieBelowTheOverrideRoot();
    void roundTripBetweenTwoObjects();
    void uninstallEntriesAndVksKeys();
    void removingAKeyLeavesItsSiblings();
    void secondProcessWritesAreMerged();
    void unwritableHiveReportsAnError();
};

void tst_Registry::init()
{
    testsupport::resetTestRoot();
}

void tst_Registry::keyPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<RegistryHive>("hive");
    QTest::addColumn<QString>("key");
    // Backslashes turn into the slashes QSettings uses between groups, and the one at the end is
    // dropped.
    QTest::newRow("backslashes") << "HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\" << true << RegistryHive::LocalMachine
                                 << "SOFTWARE/XQJ";
    QTest::newRow("slashes") << "HKEY_CURRENT_USER/Software/XQJ" << true << RegistryHive::CurrentUser << "Software/XQJ";
    // Case is ignored for the hive only; the key keeps its spelling.
    QTest::newRow("short hive, any case")
        << "hklm\\SOFTWARE\\ASIO" << true << RegistryHive::LocalMachine << "SOFTWARE/ASIO";
    QTest::newRow("HKCU") << "HKCU\\Software" << true << RegistryHive::CurrentUser << "Software";
    // Leading, doubled and trailing separators vanish, whichever kind they are, which leaves A/B.
    QTest::newRow("repeated separators") << "\\HKLM\\\\A//B\\" << true << RegistryHive::LocalMachine << "A/B";
    QTest::newRow("names kept word for word")
        << "HKLM\\Software\\{ABC}_is1 x" << true << RegistryHive::LocalMachine << "Software/{ABC}_is1 x";
    // A hive without a key is valid and stands for the top of the hive.
    QTest::newRow("hive alone") << "HKEY_LOCAL_MACHINE" << true << RegistryHive::LocalMachine << "";
    // In this row and the other invalid ones the hive and key are fillers: keyPaths() returns
    // before it compares them.
    QTest::newRow("other hive") << "HKEY_CLASSES_ROOT\\.txt" << false << RegistryHive::CurrentUser << "";
    QTest::newRow("no hive") << "SOFTWARE\\XQJ" << false << RegistryHive::CurrentUser << "";
    QTest::newRow("empty") << "" << false << RegistryHive::CurrentUser << "";
    QTest::newRow("separators only") << "\\/\\" << false << RegistryHive::CurrentUser << "";
}

void tst_Registry::keyPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QFETCH(RegistryHive, hive);
    QFETCH(QString, key);
    const auto parsed = platform::parseRegistryKeyPath(path);
    QCOMPARE(parsed.has_value(), valid);
    // Opening must fail for the same paths as parsing, and then gives a null pointer.
    QCOMPARE(platform::openRegistryKey(path) != nullptr, valid);
    if (!valid)
        return;
    QCOMPARE(parsed->hive, hive);
    QCOMPARE(parsed->key, key);
}

void tst_Registry::hivesLieBelowTheOverrideRoot()
{
    const QString root = testsupport::testRoot();
    // Both hives follow the test root, which keeps the writes of the other tests out of the user's
    // home and the system's folders.
    QCOMPARE(platform::registryHiveFile(RegistryHive::CurrentUser),
             root + "/home/.config/orvane-registry/HKEY_CURRENT_USER.ini");
    QCOMPARE(platform::registryHiveFile(RegistryHive::LocalMachine),
             root + "/etc/xdg/orvane-registry/HKEY_LOCAL_MACHINE.ini");
}

void tst_Registry::roundTripBetweenTwoObjects()
{
    {
        auto writer = platform::openRegistryKey(vksKey + "XQJ-Strings");
        QVERIFY(writer);
        // The backslashes need escaping in an INI file, so this also tests that they come back
        // unchanged.
        writer->setValue("ContentDir", "D:\\Content\\Strings");
        writer->setValue("ContentVersion", "1.2.0");
        // QSettings puts values without a group into a section called General, so a value of that
        // name could get mixed up with it.
        writer->setValue("General", "a value named like the INI default section");
        // Write errors show in status() only after the data has gone to the file, hence the sync
        // first.
        writer->sync();
        QCOMPARE(writer->status(), QSettings::NoError);
    }
    QVERIFY(QFileInfo::exists(platform::registryHiveFile(RegistryHive::LocalMachine)));
    // Writing to one hive must not create the file of the other.
    QVERIFY(!QFileInfo::exists(platform::registryHiveFile(RegistryHive::CurrentUser)));

    // The same key through the other spelling, and through its parent.
    auto reader = platform::openRegistryKey("HKLM/SOFTWARE/XQJ/XQJ-Strings");
    QCOMPARE(reader->value("ContentDir").toString(), "D:\\Content\\Strings");
    QCOMPARE(reader->value("ContentVersion").toString(), "1.2.0");
    QCOMPARE(reader->value("General").toString(), "a value named like the INI default section");
    QCOMPARE(reader->value("Missing").toString(), QString());
    auto parent = platform::openRegistryKey(vksKey);
    // A value can be reached from a key above it by a path with slashes.
    QCOMPARE(parent->value("XQJ-Strings/ContentVersion").toString(), "1.2.0");

    // Key names are case-sensitive here, and the hives are separate.
    QCOMPARE(platform::openRegistryKey(vksKey + "xqj-strings")->childKeys(), QStringList());
    QCOMPARE(platform::openRegistryKey("HKCU\\SOFTWARE\\XQJ\\XQJ-Strings")->childKeys(), QStringList());
}

void tst_Registry::uninstallEntriesAndVksKeys()
{
    // Already in the order expected back: Orvane comes before Other because r sorts before t, and
    // { sorts after the letters.
    const QStringList entries = {"Orvane Strings_is1", "Other Program", "XQJ Brass_is1", "{1A2B}_is1"};
    for (const QString &entry : entries) {
        auto key = platform::openRegistryKey(uninstallKey + "\\" + entry);
        key->setValue("DisplayName", entry);
        key->setValue("InstallLocation", QString("C:\\Program Files\\" + entry));
    }
    // The object lives only to the end of the statement; QSettings writes pending changes when it
    // is destroyed.
    platform::openRegistryKey(vksKey + "XQJ-Brass")->setValue("ContentDir", "x");
    platform::openRegistryKey(vksKey + "Kalrion")->setValue("InstallDir", "y");

    QCOMPARE(platform::registrySubkeys(uninstallKey), entries);
    // Kalrion was written last but is listed first, so the order is by name and not by time.
    QCOMPARE(platform::registrySubkeys(vksKey), QStringList({"Kalrion", "XQJ-Brass"}));
    // A key that has values but no keys below it, a key that does not exist and a hive that is not
    // supported all give an empty list.
    QCOMPARE(platform::registrySubkeys(uninstallKey + "\\Orvane Strings_is1"), QStringList());
    QCOMPARE(platform::registrySubkeys("HKLM\\SOFTWARE\\Nothing"), QStringList());
    QCOMPARE(platform::registrySubkeys("HKEY_USERS\\S-1-5"), QStringList());

    auto entry = platform::openRegistryKey(uninstallKey + "\\Orvane Strings_is1");
    QCOMPARE(entry->childKeys(), QStringList({"DisplayName", "InstallLocation"}));
    QCOMPARE(entry->value("InstallLocation").toString(), "C:\\Program Files\\Orvane Strings_is1");
}

void tst_Registry::removingAKeyLeavesItsSiblings()
{
    platform::openRegistryKey(vksKey + "XQJ-A")->setValue("ContentDir", "a");
    platform::openRegistryKey(vksKey + "XQJ-B")->setValue("ContentDir", "b");
    {
        auto key = platform::openRegistryKey(vksKey + "XQJ-A");
        // Works relative to the key this object was opened on, so XQJ-A goes and its sibling
        // stays.
        key->remove(QString());
    }
    // A key exists only through the values below it, so XQJ-A drops out of the list with its last
    // one.
    QCOMPARE(platform::registrySubkeys(vksKey), QStringList({"XQJ-B"}));
    QCOMPARE(platform::openRegistryKey(vksKey + "XQJ-B")->value("ContentDir").toString(), "b");
}

void tst_Registry::secondProcessWritesAreMerged()
{
    // This object holds a change that is not yet written while another process writes.
    auto mine = platform::openRegistryKey(vksKey + "XQJ-Mine");
    // No event loop runs between here and sync(), so QSettings does not write the change by itself
    // in the meantime.
    mine->setValue("ContentDir", "mine");

    QProcess child;
    // The child gets the whole environment of this process, ORVANE_ROOT included, so that both
    // work on the same hive file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childEnv, "1");
    child.setProcessEnvironment(env);
    // Starts this same program, which main() turns into the writer because childEnv is set.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // childWrite() returns 0 only if its key was written without an error.
    QCOMPARE(child.exitCode(), 0);

    // Has to take in what the file holds by now and add its own change; plainly writing its older
    // view would lose XQJ-Theirs.
    mine->sync();
    QCOMPARE(mine->status(), QSettings::NoError);
    QCOMPARE(platform::registrySubkeys(vksKey), QStringList({"XQJ-Mine", "XQJ-Theirs"}));
    QCOMPARE(mine->value("ContentDir").toString(), "mine");
    // The other process's key is visible through a fresh object.
    QCOMPARE(platform::openRegistryKey(vksKey + "XQJ-Theirs")->value("ContentDir").toString(), "theirs");
}

void tst_Registry::unwritableHiveReportsAnError()
{
    // A root below a regular file: no folder can be created there, even as root.
    const QString file = testsupport::testRoot() + "/plain-file";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray savedRoot = qgetenv("ORVANE_ROOT");
    qputenv("ORVANE_ROOT", QFile::encodeName(file + "/root"));
    auto key = platform::openRegistryKey(vksKey + "XQJ-Nowhere");
    // Opening succeeds even here; the error shows only once something is to be written.
    QVERIFY(key);
    key->setValue("ContentDir", "x");
    key->sync();
    // Kept in a variable because a failing QCOMPARE leaves the function at once, and ORVANE_ROOT
    // has to be restored before that.
    const QSettings::Status status = key->status();
    // Destroyed while the unusable root is still set, since the destructor may try to write again.
    key.reset();
    qputenv("ORVANE_ROOT", savedRoot);
    QCOMPARE(status, QSettings::AccessError);
}

// The second process of secondProcessWritesAreMerged: writes one key and ends.
static int childWrite()
{
    auto key = platform::openRegistryKey(vksKey + "XQJ-Theirs");
    key->setValue("ContentDir", "theirs");
    key->sync();
    return key->status() == QSettings::NoError ? 0 : 1;
}

// Written out instead of using QTEST_GUILESS_MAIN, because the choice between child and test run
// must come before any test starts.
int main(int argc, char **argv)
{
    // Needed in both roles, and applicationFilePath(), with which the child is started, depends on
    // it.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childEnv))
        return childWrite();
    tst_Registry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
