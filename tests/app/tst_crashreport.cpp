/*
 * Crashes the host process on purpose, once per data row, and reads the report it leaves behind.
 * The row's values travel to the host as environment variables, and the same values are then
 * expected in the report's JSON. The report is taken apart line by line, and its last part is
 * compared byte for byte with the log file. A further test calls the start and shutdown of crash
 * reporting inside the test process itself, without a crash.
 */
#include "account/servicesettings.h"
#include "base/systeminfo.h"
#include "hostprocess.h"
#include "platform/crashreport.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

// Crash reports written by a crashing program.
class tst_CrashReport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void crashWritesOneReport_data();
    void crashWritesOneReport();
    void initNeedsADatabaseFolder();
};

void tst_CrashReport::init()
{
    // Only under ctest: every path below lies in the scratch root.
    QVERIFY(!testsupport::testRoot().isEmpty());
    // All rows share one home folder, so the check for exactly one report holds only if the
    // previous row's report is gone.
    testsupport::resetTestRoot();
}

void tst_CrashReport::crashWritesOneReport_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    // The transaction expected in the report. "init" stands for a host that is given no name and
    // so reports its starting value.
    QTest::addColumn<QString>("transaction");
    QTest::addColumn<bool>("worker");
    QTest::addColumn<bool>("forced");
    QTest::newRow("segmentation fault") << int(SIGSEGV) << "SIGSEGV"
                                        << "init" << false << false;
    QTest::newRow("abort") << int(SIGABRT) << "SIGABRT"
                           << "forced crash" << false << false;
    QTest::newRow("bus error") << int(SIGBUS) << "SIGBUS"
                               << "init" << false << false;
    QTest::newRow("arithmetic") << int(SIGFPE) << "SIGFPE"
                                << "init" << false << false;
    QTest::newRow("illegal instruction") << int(SIGILL) << "SIGILL"
                                         << "init" << false << false;
    // The main thread waits in join() while the worker faults; this too has to end in a single
    // complete report.
    QTest::newRow("fault on a worker thread") << int(SIGSEGV) << "SIGSEGV"
                                              << "init" << true << false;
    // The hidden key sequence of the window: Backend::forceCrash names its transaction itself.
    QTest::newRow("forced by the root object") << int(SIGABRT) << "SIGABRT"
                                               << "forced crash" << false << true;
}

void tst_CrashReport::crashWritesOneReport()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(QString, transaction);
    QFETCH(bool, worker);
    QFETCH(bool, forced);
    const QString home = testsupport::testRoot() + QStringLiteral("/a");
    // 35 characters but 36 bytes in UTF-8, with quotes that JSON would escape: the log has to
    // arrive as raw bytes, with its length counted in bytes.
    const QByteArray logLine = "the last words before the crash \"ü\"";
    HostProcess host(QStringLiteral("crash"), home, testsupport::testRoot() + QStringLiteral("/run"));
    host.setEnvironment(QStringLiteral("ORV_HOST_SIGNAL"), QString::number(signal));
    host.setEnvironment(QStringLiteral("ORV_HOST_LOGLINE"), QString::fromUtf8(logLine));
    if (worker)
        host.setEnvironment(QStringLiteral("ORV_HOST_WORKER"), QStringLiteral("1"));
    // A forced row passes no transaction, so "forced crash" in its report can only come from
    // forceCrash().
    if (forced)
        host.setEnvironment(QStringLiteral("ORV_HOST_FORCECRASH"), QStringLiteral("1"));
    else if (transaction != QLatin1String("init"))
        host.setEnvironment(QStringLiteral("ORV_HOST_TRANSACTION"), transaction);
    host.start();
    QVERIFY(host.finish());
    // finish() is also true for a normal end. CrashExit shows that the process still died from a
    // signal after its report was written.
    QCOMPARE(host.process().exitStatus(), QProcess::CrashExit);

    // The last two folders are the organisation and application names that runCrash() sets; a
    // change there has to be made here too.
    const QString folder = home + QStringLiteral("/home/.local/share/XQJ/Orvane Raduziver");
    const QDir database(folder + QStringLiteral("/sentry-db"));
    const QStringList reports = database.entryList(QDir::Files);
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first().endsWith(QLatin1String(".crash"))); // no unfinished report
    QFile file(database.filePath(reports.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();

    QList<QByteArray> lines = report.split('\n');
    QVERIFY(lines.size() >= 5);
    const QJsonObject envelope = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(envelope.value(QStringLiteral("dsn")).toString(), ServiceSettings::crashReportDsn());
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(QStringLiteral("type")).toString(),
             QStringLiteral("event"));
    QJsonParseError error;
    const QJsonObject event = QJsonDocument::fromJson(lines.at(2), &error).object();
    // A failed parse yields an empty object, so the error is checked before any value, and the raw
    // line is printed to show what broke the JSON.
    QVERIFY2(error.error == QJsonParseError::NoError, lines.at(2).constData());
    QCOMPARE(event.value(QStringLiteral("event_id")), envelope.value(QStringLiteral("event_id")));
    QCOMPARE(event.value(QStringLiteral("release")).toString(), QStringLiteral("Orvane Raduziver-1.2.643"));
    QCOMPARE(event.value(QStringLiteral("transaction")).toString(), transaction);
    const QJsonObject tags = event.value(QStringLiteral("tags")).toObject();
    const QString systemId = tags.value(QStringLiteral("systemId")).toString();
    // The test works out the id itself and expects the crashed process to have found the same one.
    // The :: is needed because the local string hides the function.
    QCOMPARE(systemId, QString::fromLatin1(::systemId()));
    QCOMPARE(tags.value(QStringLiteral("product")).toString(), QStringLiteral("Orvane Raduziver"));
    const QJsonObject user = event.value(QStringLiteral("user")).toObject();
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("__email__"));
    QCOMPARE(user.value(QStringLiteral("message")).toString(), QStringLiteral("__message__"));
    QCOMPARE(user.value(QStringLiteral("systemId")).toString(), systemId);
    const QJsonObject signalInfo = event.value(QStringLiteral("signal")).toObject();
    QCOMPARE(signalInfo.value(QStringLiteral("number")).toInt(), signal);
    QCOMPARE(signalInfo.value(QStringLiteral("name")).toString(), name);

    // The log file, copied whole.
    const QJsonObject attachment = QJsonDocument::fromJson(lines.at(3)).object();
    QCOMPARE(attachment.value(QStringLiteral("type")).toString(), QStringLiteral("attachment"));
    QCOMPARE(attachment.value(QStringLiteral("filename")).toString(), QStringLiteral("log.txt"));
    QFile log(folder + QStringLiteral("/log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    QVERIFY(logText.contains(logLine));
    QCOMPARE(attachment.value(QStringLiteral("length")).toInteger(), logText.size());
    // The log has line feeds of its own, so it is cut out by offset instead of taken from the
    // split lines. The 4 stands for the line feeds that split() removed: header lines of 10, 20,
    // 30 and 40 bytes put the log at 104.
    const qsizetype start = lines.at(0).size() + lines.at(1).size() + lines.at(2).size() + lines.at(3).size() + 4;
    // The closing line feed belongs to the envelope and is not part of the attachment's length.
    // Equality with the whole file also means that nothing was logged after the copy.
    QCOMPARE(report.mid(start), logText + '\n');
}

void tst_CrashReport::initNeedsADatabaseFolder()
{
    using namespace platform;
    sentry_options_t *options = sentry_options_new();
    // 1 means failure, here because no database path was set. Each attempt below makes new
    // options; none are used again after sentry_init().
    QCOMPARE(sentry_init(options), 1);

    // A folder below a regular file cannot be made.
    QFile file(testsupport::testRoot() + QStringLiteral("/file"));
    // Opening for writing creates the file. This obstacle stops root as well, which a folder
    // without write permission would not.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    options = sentry_options_new();
    sentry_options_set_database_path(options, QFile::encodeName(file.fileName() + QStringLiteral("/db")).constData());
    QCOMPARE(sentry_init(options), 1);

    options = sentry_options_new();
    const QString folder = testsupport::testRoot() + QStringLiteral("/db");
    sentry_options_set_database_path(options, QFile::encodeName(folder).constData());
    // Nothing has made this folder before, so success includes creating it.
    QCOMPARE(sentry_init(options), 0);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(sentry_shutdown(), 0);
    // Starting and stopping without a crash leaves no file, so a file in this folder speaks for a
    // crash.
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

// No window is used, so a QCoreApplication is enough and no display platform is needed.
QTEST_GUILESS_MAIN(tst_CrashReport)
#include "tst_crashreport.moc"
