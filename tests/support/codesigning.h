#pragma once

#include <QString>

namespace testsupport {

// A certificate authority made at test time with the openssl command, the code-signing
// certificates it issues and detached CMS signatures made with them.
class TestSigningAuthority
{
public:
    enum class Usage {
        CodeSigning, // extended key usage code signing
        EmailOnly,   // extended key usage e-mail protection only: may not sign code
        Setups,      // code signing and the setup signing usage: signs the maker's setups
    };

    // Makes the CA's key and certificate in folder (created when missing).
    explicit TestSigningAuthority(const QString &folder, const QString &caName = QStringLiteral("Orvane Test CA"));

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The CA certificate (PEM), to be used as trust anchor.
    QString trustAnchorFile() const;

    // A signer with the given subject, such as "/CN=XQJ" or "/O=XQJ/OU=Builds"; id names it for sign().
    bool addSigner(const QString &id, const QString &subject, Usage usage = Usage::CodeSigning);
    // Writes the detached DER signature of file by signer id to signatureFile (default: file + ".sig").
    bool sign(const QString &file, const QString &id, const QString &signatureFile = QString());

    // Copies program to destination (executable) and signs the copy with signer id (no signature when id is empty).
    bool copySigned(const QString &program, const QString &destination, const QString &id);

private:
    bool openssl(const QStringList &arguments);

    QString m_folder;
    QString m_error;
};

} // namespace testsupport
