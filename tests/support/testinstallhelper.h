#pragma once

#include "tests/support/codesigning.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// The real install helper as a second process, run as this user in its test mode, with a
// signing authority made for the test: this test program is signed by the expected signer,
// the authority's certificate is the trust anchor, and everything lies below the scratch root.
class TestInstallHelper
{
public:
    TestInstallHelper();
    ~TestInstallHelper();

    // Makes the authority and signs this program; false with error() set when that fails.
    bool prepare();
    // Starts the helper and waits until it listens.
    bool start(const QStringList &extraArguments = {});
    // Kills the helper (when it still runs) and waits for its end.
    void stop();

    QString error() const { return m_error; }
    TestSigningAuthority &authority() { return *m_authority; }
    QProcess &process() { return m_process; }
    // What the helper logged so far.
    QString log();

    QString socketPath() const;
    QStringList allowedRoots() const;       // the service-hub and products data folders
    QString setupFolder() const;
    QString registryFolder() const;
    QString recordFile() const;             // where the setup stub records its runs
    // The runs the stub recorded, one list of arguments each.
    QList<QStringList> recordedRuns() const;

    // Copies the setup stub to path; signed by the expected signer unless signer is empty or another id.
    bool placeStub(const QString &path, const QString &signer = QStringLiteral("maker"));

    static QString helperProgram();
    static QString stubProgram();

private:
    std::unique_ptr<TestSigningAuthority> m_authority;
    QProcess m_process;
    QString m_log;
    QString m_error;
};

} // namespace testsupport
