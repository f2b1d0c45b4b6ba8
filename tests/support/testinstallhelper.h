#pragma once

#include "tests/support/codesigning.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// The real install helper as a second process, with a signing authority made for the test:
// this test program is signed by the expected signer ("maker"), setups by the same name with
// the setup signing usage ("setup"), the authority's certificate is the trust anchor, and
// everything lies below the scratch root.
//
// It runs in one of two modes. In its test mode it runs as this user, with its options. In the
// elevated mode (ORV_HELPER_MODE=elevated, which needs root) it runs as pkexec leaves it: as
// root, PKEXEC_UID naming an unprivileged user (nobody), no options; its clients must then run
// as that user (runAsServedUser).
class TestInstallHelper
{
public:
    // The user an elevated helper serves.
    static constexpr unsigned servedUser = 65534;
    static bool elevatedMode();

    TestInstallHelper();
    ~TestInstallHelper();

    // Makes the authority and signs this program; false with error() set when that fails.
    bool prepare();
    // Starts the helper and waits until it listens.
    bool start(const QStringList &extraArguments = {});
    // How start runs it: its arguments and environment.
    QStringList arguments() const;
    QProcessEnvironment environment() const;
    // Kills the helper (when it still runs) and waits for its end.
    void stop();

    QString error() const { return m_error; }
    TestSigningAuthority &authority() { return *m_authority; }
    QProcess &process() { return m_process; }
    // What the helper logged so far.
    QString log();

    QString socketPath() const;
    QStringList allowedRoots() const; // the service-hub and products data folders
    QString setupFolder() const;
    QString registryFolder() const;
    QString recordFile() const; // where the setup stub records its runs
    // The runs the stub recorded, one list of arguments each.
    QList<QStringList> recordedRuns() const;

    // Copies the setup stub to path; signed as a setup unless signer is empty or another id.
    bool placeStub(const QString &path, const QString &signer = QStringLiteral("setup"));

    // The switches of a setup, whose VST2 folder tells the stub what to do: "EXIT=n",
    // "SLEEP=ms" and "CRASH" as names of its folders ("/stub/SLEEP=300/first").
    static QStringList setupSwitches(const QString &directives = QString());

    // In the elevated mode, the process runs as the user served; otherwise as this user.
    static void runAsServedUser(class QProcess &process);

    static QString helperProgram();
    static QString stubProgram();

private:
    std::unique_ptr<TestSigningAuthority> m_authority;
    QProcess m_process;
    QString m_log;
    QString m_error;
};

} // namespace testsupport
