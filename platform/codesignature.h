#pragma once

#include <QString>

#include <atomic>

// Code signatures of programs and setups.
//
// A signed file carries a detached CMS (PKCS #7) signature over its exact bytes in a file
// beside it, named after it with ".sig" appended (DER or PEM). A signature is valid when it
// verifies over the file's content, its signer's certificate chains up to one of the trust
// anchors (a PEM file of CA certificates) and that certificate may sign code (no extended key
// usage, or one that includes code signing). The signer's name is the certificate's display
// name: the subject's common name, else its organisational unit, else its organisation, else
// its e-mail address.
//
// Setups are told apart from programs by their signer's certificate: it carries the setup
// signing usage (a further extended key usage, the build setting ORV_CODESIGN_SETUP_USAGE)
// besides code signing. Callers compare the signer's name and ask for the setup usage
// themselves; the name whole and case-sensitively.
namespace platform {

enum class SignatureError {
    None,
    NoSignature, // no signature file beside the file
    Unreadable,  // the file, its signature or the trust anchors cannot be read
    Malformed,   // the signature file holds no CMS signature
    Untrusted,   // the signer's certificate does not chain to a trust anchor, or may not sign code
    Mismatch,    // the signature does not match the file's content
};

struct CodeSignature
{
    SignatureError error = SignatureError::None;
    QString signerName;       // set when valid
    bool signsSetups = false; // the signer's certificate carries the setup signing usage
    QString errorText;        // English, for the log; empty when valid

    bool isValid() const { return error == SignatureError::None; }
};

// filePath followed by ".sig".
QString signatureFilePath(const QString &filePath);

// The trust anchors of the program and its helper: a build setting (ORV_CODESIGN_TRUST_ANCHOR),
// below ORVANE_ROOT when that is set.
QString defaultTrustAnchorFile();

// The signer that the maker's programs and setups carry: a build setting (ORV_CODESIGN_SIGNER).
QString defaultSignerName();

// The object identifier of the setup signing usage (ORV_CODESIGN_SETUP_USAGE).
QString setupSigningUsage();

// Reads the signature file alone and checks its signer as far as that is possible without the
// signed content: a detached CMS signature whose first signer's certificate chains to the trust
// anchors and may sign code. Cheap; a file that fails here cannot pass verifyCodeSignature.
CodeSignature inspectSignatureFile(const QString &signatureFile, const QString &trustAnchorFile);

// The same with the signature's bytes read by the caller; signatureName names it in error texts.
CodeSignature inspectSignature(const QByteArray &signature, const QString &signatureName,
                               const QString &trustAnchorFile);

// Checks the signature at signatureFilePath(filePath) over the regular file at filePath.
CodeSignature verifyCodeSignature(const QString &filePath, const QString &trustAnchorFile);

// Checks a signature over an open regular file. Its content is read by position from its
// start (the descriptor's offset does not move, the descriptor stays open), so the check
// covers exactly the file that was opened even when its path is replaced meanwhile. When stop
// is given and becomes true, reading ends and the file counts as unreadable.
CodeSignature verifyCodeSignature(int fd, const QString &signatureFile, const QString &trustAnchorFile,
                                  const std::atomic<bool> *stop = nullptr);

// The same with the signature's bytes read by the caller (with whatever rights it chose);
// signatureName names it in error texts.
CodeSignature verifyCodeSignature(int fd, const QByteArray &signature, const QString &signatureName,
                                  const QString &trustAnchorFile, const std::atomic<bool> *stop = nullptr);

// Checks the executable of a running process: the file is pinned by opening /proc/PID/exe, the
// signature is the one beside the path it was started from. executablePath receives that path
// (empty when the process is gone).
CodeSignature verifyProcessCodeSignature(qint64 pid, const QString &trustAnchorFile, QString *executablePath = nullptr);

} // namespace platform
