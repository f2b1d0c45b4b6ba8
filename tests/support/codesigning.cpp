/*
 * Makes a small certificate authority for tests by running the openssl command, and signs files
 * with it. The constructor creates the authority's key and certificate, addSigner issues a
 * certificate under an ID, and sign and copySigned then use that ID to find key and certificate in
 * the shared folder. The order matters, as each step reads files that the one before has written.
 * Failures come back as false, with the command's output kept in m_error.
 */
#include "tests/support/codesigning.h"

#include "platform/codesignature.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace testsupport {

// Creates a self-signed P-256 certificate that is valid for two days, with its key unencrypted so
// that no command prompts for a password. A constructor has no return value, so a failure here
// shows up later, when addSigner asks isValid.
TestSigningAuthority::TestSigningAuthority(const QString &folder, const QString &caName)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), folder + QStringLiteral("/ca.key"), QStringLiteral("-out"), trustAnchorFile(),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + caName,
             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

QString TestSigningAuthority::trustAnchorFile() const
{
    return m_folder + QStringLiteral("/ca.pem");
}

// The ID is the base name of the signer's files: "maker" gives maker.ext, maker.key, maker.csr and
// maker.pem. The subject is what a verifier reads as the signer's name.
bool TestSigningAuthority::addSigner(const QString &id, const QString &subject, Usage usage)
{
    if (!isValid())
        return false;
    const QString base = m_folder + QLatin1Char('/') + id;
    QFile extensions(base + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n");
    // The extended key usage is what sets signers apart beyond their name. Setups adds the
    // platform's own usage to codeSigning, and EmailOnly gives a valid certificate that is not
    // meant for code.
    switch (usage) {
    case Usage::CodeSigning: extensions.write("extendedKeyUsage=codeSigning\n"); break;
    case Usage::EmailOnly: extensions.write("extendedKeyUsage=emailProtection\n"); break;
    case Usage::Setups:
        extensions.write("extendedKeyUsage=codeSigning," + platform::setupSigningUsage().toLatin1() + "\n");
        break;
    }
    // Closing writes out the buffered text; openssl reads the file by name below.
    extensions.close();
    // Shared by all authorities in the process and raised before use, so the first certificate
    // gets 2 and no two get the same serial number.
    static int serial = 1;
    // First a key and a signing request, then the certificate from that request. The second
    // command is skipped when the first fails, which also keeps its error text.
    return openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                    base + QStringLiteral(".csr"), QStringLiteral("-subj"), subject})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    base + QStringLiteral(".csr"), QStringLiteral("-CA"), trustAnchorFile(), QStringLiteral("-CAkey"),
                    m_folder + QStringLiteral("/ca.key"), QStringLiteral("-set_serial"), QString::number(++serial),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions.fileName(),
                    QStringLiteral("-out"), base + QStringLiteral(".pem")});
}

// Writes a detached CMS signature in DER form, by default beside the file with .sig added. With
// -binary the bytes are signed as they are, without line-end conversion. The file must not change
// afterwards, or the signature no longer fits.
bool TestSigningAuthority::sign(const QString &file, const QString &id, const QString &signatureFile)
{
    const QString base = m_folder + QLatin1Char('/') + id;
    return openssl({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-in"),
                    file, QStringLiteral("-signer"), base + QStringLiteral(".pem"), QStringLiteral("-inkey"),
                    base + QStringLiteral(".key"), QStringLiteral("-outform"), QStringLiteral("DER"),
                    QStringLiteral("-out"), signatureFile.isEmpty() ? file + QStringLiteral(".sig") : signatureFile});
}

// An old signature is removed along with the old copy, because with an empty ID nothing is signed
// and a leftover .sig would make the copy look signed. In that case the result is true once the
// copy is made.
bool TestSigningAuthority::copySigned(const QString &program, const QString &destination, const QString &id)
{
    QFile::remove(destination);
    QFile::remove(destination + QStringLiteral(".sig"));
    if (!QFile::copy(program, destination))
        return false;
    QFile::setPermissions(destination,
                          QFile::permissions(destination) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return id.isEmpty() || sign(destination, id);
}

bool TestSigningAuthority::openssl(const QStringList &arguments)
{
    QProcess process;
    // Joins both output channels, so that one read picks up the whole message for m_error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A command that cannot be started, takes longer than 60 seconds, crashes or exits with
    // another code than 0 counts as failed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + arguments.value(0) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

} // namespace testsupport
