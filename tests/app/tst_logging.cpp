/*
 * Checks the program's logging by setting it up in a scratch folder, writing through spdlog and
 * reading the log file back from disk. Each test calls app::setUpLogging(), which replaces
 * spdlog's process-wide default logger, and keeps the returned object in a local variable while it
 * logs. A flush has to come before the file is read, or the last lines may still be in a buffer.
 * The Qt message handler and the category filter are shared by the whole process as well, so the
 * test that changes them puts them back.
 */
#include "app/logging.h"
#include "base/constants.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTest>

#include <spdlog/spdlog.h>

#include <fcntl.h>

// The program's log: file, level from the debug marker, rotation, Qt's categories.
class tst_Logging : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void folderFollowsTheRoamingData();
    void debugLevelFollowsTheMarker_data();
    void debugLevelFollowsTheMarker();
    void existingLogIsContinued();
    void rotatesAtFiveMiBKeepingThreeFiles();
    void withoutFolderLogsNowhere();
    void logFileIsNotPassedOnToChildren();
    void qtWarningsReachTheLog();

private:
    // A file that cannot be opened reads as empty, so a test that expects a line in a missing log
    // fails at that check.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Only names the folder. Tests that put a file there beforehand make it themselves; the others
    // leave that to setUpLogging().
    QString folder() const { return testsupport::testRoot() + QStringLiteral("/logs"); }
};

void tst_Logging::init()
{
    // Only under ctest: every path below lies in the scratch root.
    QVERIFY(!testsupport::testRoot().isEmpty());
    testsupport::resetTestRoot();
}

void tst_Logging::folderFollowsTheRoamingData()
{
    // The expected path lies below the scratch root, so this also shows that the tests do not
    // write to the user's real data folder.
    const QString expected = testsupport::testRoot() + QStringLiteral("/home/.local/share/XQJ/Orvane Raduziver");
    QCOMPARE(app::programDataFolder(), expected);
    // The debug marker the program checks lies in the same folder.
    QCOMPARE(debugMarkerPath(), expected + QStringLiteral("/debug.json"));
}

void tst_Logging::debugLevelFollowsTheMarker_data()
{
    QTest::addColumn<bool>("marker");
    QTest::newRow("no marker") << false;
    QTest::newRow("debug.json") << true;
}

void tst_Logging::debugLevelFollowsTheMarker()
{
    QFETCH(bool, marker);
    QVERIFY(QDir().mkpath(folder()));
    // The marker is an empty file: its presence alone has to switch the level. It must exist
    // before the set-up, which is when it is looked for.
    if (marker) {
        QFile file(folder() + QStringLiteral("/debug.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    app::Logging logging = app::setUpLogging(folder(), folder() + QStringLiteral("/debug.json"));
    QCOMPARE(spdlog::default_logger().get(), logging.logger.get());
    QCOMPARE(QByteArray::fromStdString(spdlog::default_logger()->name()), QByteArray("orvasst"));
    QCOMPARE(spdlog::default_logger()->level(), marker ? spdlog::level::debug : spdlog::level::info);
    spdlog::debug("a debug line");
    spdlog::info("an info line");
    spdlog::default_logger()->flush();
    const QByteArray text = read(folder() + QStringLiteral("/log.txt"));
    QVERIFY(text.contains("an info line"));
    // One comparison covers both rows: the debug line must be there with the marker and must be
    // absent without it.
    QCOMPARE(text.contains("a debug line"), marker);
}

void tst_Logging::existingLogIsContinued()
{
    QVERIFY(QDir().mkpath(folder()));
    QFile old(folder() + QStringLiteral("/log.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("a line of the last run\n");
    // Closed before the set-up, so the old line is on disk when the logger opens the same file.
    old.close();
    app::Logging logging = app::setUpLogging(folder(), folder() + QStringLiteral("/debug.json"));
    spdlog::info("a line of this run");
    spdlog::default_logger()->flush();
    const QByteArray text = read(folder() + QStringLiteral("/log.txt"));
    // The old line must still come first: the file is appended to and not truncated. The check for
    // "log.1.txt" below shows that a new start alone does not rotate it.
    QVERIFY(text.startsWith("a line of the last run\n"));
    QVERIFY(text.contains("a line of this run"));
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/log.1.txt")));
}

void tst_Logging::rotatesAtFiveMiBKeepingThreeFiles()
{
    constexpr qint64 limit = 5 * 1024 * 1024;
    app::Logging logging = app::setUpLogging(folder(), folder() + QStringLiteral("/debug.json"));
    const std::string filler(1000, 'x');
    // Enough for the current file and three full rotated ones, and then some.
    const int lines = int(4.6 * limit / 1000);
    for (int i = 0; i < lines; ++i)
        spdlog::info("line {} {}", i, filler);
    spdlog::default_logger()->flush();

    QStringList names = QDir(folder()).entryList(QDir::Files, QDir::Name);
    // Sorted by name, the numbered files come before "log.txt", because a digit sorts before "t".
    QCOMPARE(names,
             (QStringList{QStringLiteral("log.1.txt"), QStringLiteral("log.2.txt"), QStringLiteral("log.3.txt"),
                          QStringLiteral("log.txt")}));
    for (const QString &name : names) {
        const qint64 size = QFileInfo(folder() + QLatin1Char('/') + name).size();
        QVERIFY2(size <= limit, qPrintable(name));
        // A file is rotated when the next line would not fit. Lines are a little over 1000 bytes,
        // so a full file ends less than 2000 bytes below the limit; the current file may have any
        // size up to it.
        if (name != QLatin1String("log.txt"))
            QVERIFY2(size > limit - 2000, qPrintable(name));
    }
    // Numbering starts at 0, so the last line is 24116; it belongs in the file without a number.
    QVERIFY(read(folder() + QStringLiteral("/log.txt"))
                .contains(QByteArray("line " + QByteArray::number(lines - 1) + ' ')));
    // The oldest lines are gone.
    QVERIFY(!read(folder() + QStringLiteral("/log.3.txt")).contains(" line 0 "));
}

void tst_Logging::withoutFolderLogsNowhere()
{
    app::Logging logging = app::setUpLogging(QString(), QString());
    QCOMPARE(QByteArray::fromStdString(spdlog::default_logger()->name()), QByteArray("orvasst"));
    spdlog::info("into nothing");
    // With an empty folder name nothing at all may be created, neither a log file nor a folder.
    QVERIFY(QDir(testsupport::testRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A folder below a regular file cannot be made: the logger still exists.
    QFile file(testsupport::testRoot() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The new result replaces the first one, and the call must return a usable logger although its
    // folder cannot be made.
    logging = app::setUpLogging(file.fileName() + QStringLiteral("/logs"), QString());
    spdlog::info("into nothing either");
    QVERIFY(logging.logger);
}

// The programs this one starts (the helper, setups, the browser) get no descriptor of the log.
void tst_Logging::logFileIsNotPassedOnToChildren()
{
    app::Logging logging = app::setUpLogging(folder(), QString());
    spdlog::info("something");
    // The links in /proc/self/fd show resolved paths, so the log's path has to be resolved as well
    // before the two are compared.
    const QString log = QFileInfo(folder() + QStringLiteral("/log.txt")).canonicalFilePath();
    int found = 0;
    for (const QString &name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + name).symLinkTarget() != log)
            continue;
        ++found;
        // With this flag the kernel closes the descriptor when a child process starts another
        // program.
        QVERIFY(::fcntl(name.toInt(), F_GETFD) & FD_CLOEXEC);
    }
    // Without this count the test would also pass if no descriptor of the log had been found.
    QCOMPARE(found, 1);
}

void tst_Logging::qtWarningsReachTheLog()
{
    app::Logging logging = app::setUpLogging(folder(), folder() + QStringLiteral("/debug.json"));
    // The earlier handler is kept for two uses: the comparison after the second routing and
    // putting it back at the end.
    const QtMessageHandler earlier = app::routeQtMessagesToLog();
    QLoggingCategory category("orv.test");
    // The category is new and has no settings of its own, so these four checks show the filter
    // that the routing has set: warnings and above pass.
    QVERIFY(!category.isDebugEnabled());
    QVERIFY(!category.isInfoEnabled());
    QVERIFY(category.isWarningEnabled());
    QVERIFY(category.isCriticalEnabled());
    // A QML error arrives as a warning: it is in the log, and the earlier handler (here the
    // test's own) still sees it.
    QTest::ignoreMessage(QtWarningMsg, "qrc:/gui/gui/View.qml:44: Error: Unknown method parameter type");
    // ignoreMessage() fails the test if the announced message never reaches the test's own
    // handler. It therefore proves that the message is passed on, besides being written to the
    // log.
    qCWarning(category) << "qrc:/gui/gui/View.qml:44: Error: Unknown method parameter type";
    QTest::ignoreMessage(QtCriticalMsg, "a critical line");
    qCCritical(category) << "a critical line";
    qCDebug(category) << "a debug line";
    // Routing twice does not chain the handler to itself.
    QVERIFY(app::routeQtMessagesToLog() == earlier);
    // Both settings outlast this function, so they are reset before the log is examined.
    qInstallMessageHandler(earlier);
    QLoggingCategory::setFilterRules(QString());
    spdlog::default_logger()->flush();
    const QByteArray text = read(folder() + QStringLiteral("/log.txt"));
    QVERIFY(text.contains("[warning] Qt orv.test: qrc:/gui/gui/View.qml:44: Error: Unknown method parameter type"));
    // Qt's critical level appears in the log as spdlog's "error"; the category name stands before
    // the text.
    QVERIFY(text.contains("[error] Qt orv.test: a critical line"));
    QVERIFY(!text.contains("a debug line"));
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
