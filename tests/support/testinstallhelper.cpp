/*
 * Runs the install helper as a child process and supplies the signatures, folders and setup stub
 * that a test needs around it. start() calls prepare() if no authority exists yet, ends a helper
 * still running, then launches a new one and reads its stderr until the listening message appears.
 * Paths, arguments and environment all branch on elevatedMode(), so both ends of the socket agree
 * on where to meet. The stub's runs come back through a text file below the scratch root, which
 * recordedRuns() parses.
 */
#include "tests/support/testinstallhelper.h"

#include "tests/support/testsupport.h"

#include "platform/codesignature.h"
#include "platform/privilegedsocket.h"
#include "platform/systemfolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <unistd.h>

namespace testsupport {

bool TestInstallHelper::elevatedMode()
{
    // The match is exact: an unset variable or another value selects the test mode.
    return qgetenv("ORV_HELPER_MODE") == "elevated";
}

QStringList TestInstallHelper::setupSwitches(const QString &directives)
{
    // The directives become folders below /stub in one switch: "EXIT=3" gives
    // /VST64DIR="/stub/EXIT=3", with the quotes as part of the argument. Empty directives leave
    // "/stub/".
    return {QStringLiteral("/SP-"),
            QStringLiteral("/VERYSILENT"),
            QStringLiteral("/SUPPRESSMSGBOXES"),
            QStringLiteral("/VST64DIR=\"/stub/") + directives + QLatin1Char('"'),
            QStringLiteral("/NORESTART"),
            QStringLiteral("/FORCECLOSEAPPLICATIONS")};
}

void TestInstallHelper::runAsServedUser(QProcess &process)
{
    if (!elevatedMode())
        return;
    // The modifier runs in the child between fork and exec, so the test process keeps its own
    // rights. Groups go first and the user last, because after setuid the child may no longer
    // change its groups. On failure _exit ends the child with 3 before the program starts, without
    // running exit handlers copied from the parent.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(servedUser) != 0 || ::setuid(servedUser) != 0)
            ::_exit(3);
    });
}

TestInstallHelper::TestInstallHelper() = default;

TestInstallHelper::~TestInstallHelper()
{
    stop();
}

QString TestInstallHelper::helperProgram()
{
    return binDir() + QStringLiteral("/Orvane Raduziver Installhelper");
}

QString TestInstallHelper::stubProgram()
{
    return binDir() + QStringLiteral("/orv_setupstub");
}

bool TestInstallHelper::prepare()
{
    // The chain stops at the first failure, so error() describes that step. "lowercase" differs
    // from "setup" just in the case of its name and "other" has a different name, which lets a
    // test present setups whose signer does not match exactly.
    m_authority = std::make_unique<TestSigningAuthority>(testRoot() + QStringLiteral("/signing"));
    if (!m_authority->isValid()
        || !m_authority->addSigner(QStringLiteral("maker"), QStringLiteral("/CN=") + platform::defaultSignerName())
        || !m_authority->addSigner(QStringLiteral("setup"), QStringLiteral("/CN=") + platform::defaultSignerName(),
                                   TestSigningAuthority::Usage::Setups)
        || !m_authority->addSigner(QStringLiteral("lowercase"),
                                   QStringLiteral("/CN=") + platform::defaultSignerName().toLower(),
                                   TestSigningAuthority::Usage::Setups)
        || !m_authority->addSigner(QStringLiteral("other"), QStringLiteral("/CN=Someone Else"),
                                   TestSigningAuthority::Usage::Setups)) {
        m_error = m_authority->error();
        return false;
    }
    // The program checks setups against the default anchors, the helper is told where they are.
    const QString anchors = platform::defaultTrustAnchorFile();
    QDir().mkpath(QFileInfo(anchors).path());
    // QFile::copy does not overwrite, so anchors left by an earlier run would make the copy below
    // fail.
    QFile::remove(anchors);
    // In the elevated mode the clients are other processes: the program, which a run in the
    // test mode signs with an authority of its own, stays as it is.
    if (!QFile::copy(m_authority->trustAnchorFile(), anchors)
        || (!elevatedMode() && !m_authority->sign(QCoreApplication::applicationFilePath(), QStringLiteral("maker")))) {
        m_error = QStringLiteral("cannot place the trust anchors or sign this program: ") + m_authority->error();
        return false;
    }
    return true;
}

QString TestInstallHelper::socketPath() const
{
    // The elevated helper runs as root for another user, so the path is asked for with that user's
    // id and not derived from the caller.
    return elevatedMode() ? platform::privilegedSocketPath(QStringLiteral("oainstallserver"), servedUser)
                          : platform::privilegedSocketPath(QStringLiteral("oainstallserver"));
}

QStringList TestInstallHelper::allowedRoots() const
{
    return {testRoot() + QStringLiteral("/opt/common/XQJ/Service Hub"),
            testRoot() + QStringLiteral("/var/lib/XQJ/Orvane Raduziver/products")};
}

QString TestInstallHelper::setupFolder() const
{
    // An elevated helper receives no --setup-folder option, so this has to name a folder it can
    // find by itself.
    return elevatedMode()
        ? platform::specialFolder(platform::SpecialFolder::CommonAppData) + QStringLiteral("/orvane-installhelper")
        : testRoot() + QStringLiteral("/helper-setups");
}

QString TestInstallHelper::registryFolder() const
{
    return testRoot() + QStringLiteral("/etc/xdg");
}

QString TestInstallHelper::recordFile() const
{
    return testRoot() + QStringLiteral("/setup-record.txt");
}

QList<QStringList> TestInstallHelper::recordedRuns() const
{
    QFile file(recordFile());
    QList<QStringList> runs;
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    // Each run is one line with its arguments separated by tabs. "a\tb\n\n" splits into "a\tb", ""
    // and "", the last piece is dropped, and two runs remain: {a, b} and one without arguments. An
    // empty file splits into a single empty piece, so removeLast() is valid there too and no runs
    // result.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast(); // after the last line feed
    // Splitting an empty line would give a list with one empty string, so a run without arguments
    // is mapped to an empty list explicitly.
    for (const QByteArray &line : std::as_const(lines))
        runs.append(line.isEmpty() ? QStringList() : QString::fromUtf8(line).split(QLatin1Char('\t')));
    return runs;
}

bool TestInstallHelper::placeStub(const QString &path, const QString &signer)
{
    QDir().mkpath(QFileInfo(path).path());
    return m_authority->copySigned(stubProgram(), path, signer);
}

QStringList TestInstallHelper::arguments() const
{
    if (elevatedMode())
        return {};
    QStringList arguments{QStringLiteral("--socket"),          socketPath(),
                          QStringLiteral("--trust-anchor"),    m_authority->trustAnchorFile(),
                          QStringLiteral("--signer"),          platform::defaultSignerName(),
                          QStringLiteral("--setup-folder"),    setupFolder(),
                          QStringLiteral("--registry-folder"), registryFolder()};
    // The option is repeated for each root, so two roots add four arguments.
    for (const QString &root : allowedRoots())
        arguments << QStringLiteral("--allowed-root") << root;
    return arguments;
}

QProcessEnvironment TestInstallHelper::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orv.installhelper*.debug=true"));
    // As pkexec leaves it: root, the user served named, no options. The scratch root stays.
    if (elevatedMode())
        environment.insert(QStringLiteral("PKEXEC_UID"), QString::number(servedUser));
    return environment;
}

bool TestInstallHelper::start(const QStringList &extraArguments)
{
    // The authority is made once and kept over restarts, so files signed before a restart still
    // match the trust anchor.
    if (!m_authority && !prepare())
        return false;
    // A QProcess cannot be started while it runs. The log is cleared as well, or the old listening
    // message would end the wait below at once.
    stop();
    m_log.clear();
    // This check comes after stop(), so a refused start also leaves no earlier helper running.
    if (elevatedMode() && !extraArguments.isEmpty()) {
        m_error = QStringLiteral("no options in the elevated mode");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // waitForReadyRead() watches the current read channel, and the helper's log arrives on stderr.
    m_process.setReadChannel(QProcess::StandardError);
    m_process.setProgram(helperProgram());
    m_process.setArguments(arguments() + extraArguments);
    m_process.setProcessEnvironment(environment());
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // One deadline covers the whole wait, so unrelated log lines do not extend it. The loop also
    // gives up as soon as the helper exits, and then the error carries what it logged.
    const QDeadlineTimer deadline(20000);
    while (!log().contains(QLatin1String("Install helper listening on"))) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("the helper did not listen: ") + log();
            return false;
        }
        // The minimum of 1 ms covers a deadline that runs out between the check above and this
        // call.
        m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    return true;
}

void TestInstallHelper::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() gives the helper no chance to clean up. Waiting afterwards lets the process reach
    // NotRunning, which start() needs before it launches the next one.
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString TestInstallHelper::log()
{
    // Reading drains the channel, so each call appends just the new output and m_log keeps the
    // full text since the last start().
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log;
}

} // namespace testsupport
