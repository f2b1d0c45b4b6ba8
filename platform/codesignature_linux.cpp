/*
 * Checks detached CMS signatures with OpenSSL, either over the content of an open file or, without
 * the content, as far as the signer's certificate. The verify overloads build on each other: a
 * path or process becomes a descriptor, the signature file is read into memory, and the last
 * overload parses it, loads the anchors and lets CMS_verify pull the content through a BIO that
 * reads by position. Both ways end in the same verdict on the signer. Helpers that can fail return
 * an empty optional and fill the caller's CodeSignature with the error.
 */
#include "platform/codesignature.h"

#include "platform/systemfolders.h"

#include <QByteArray>
#include <QFile>

// pem.h before cms.h: cms.h declares its PEM readers only when pem.h came first
#include <openssl/pem.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORV_CODESIGN_TRUST_ANCHOR
#define ORV_CODESIGN_TRUST_ANCHOR "/etc/orvane-raduziver/codesign-ca.pem"
#endif
#ifndef ORV_CODESIGN_SIGNER
#define ORV_CODESIGN_SIGNER "XQJ"
#endif
#ifndef ORV_CODESIGN_SETUP_USAGE
#define ORV_CODESIGN_SETUP_USAGE "2.25.75586665439673937832544768718049922363"
#endif

namespace platform {
namespace {

// A signature file is small; anything larger is not one.
constexpr qint64 maxSignatureSize = 1024 * 1024;

// The free function is a template argument, so the pointers below need not store one and cannot be
// created with the wrong one.
template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;

struct UsagesDeleter
{
    // X509_get_ext_d2i returns a freshly decoded list that the caller owns, so the elements are
    // freed along with the stack.
    void operator()(EXTENDED_KEY_USAGE *usages) const { sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free); }
};
struct CertificatesDeleter
{
    // CMS_get1_certs takes a reference on each certificate, so each is released before the stack
    // itself goes.
    void operator()(STACK_OF(X509) *certificates) const { sk_X509_pop_free(certificates, X509_free); }
};

CodeSignature failure(SignatureError error, const QString &text)
{
    CodeSignature result;
    result.error = error;
    result.errorText = text;
    return result;
}

// Empties the calling thread's OpenSSL error queue, oldest entry first, into one line. Code that
// needs to look at a single error has to do so before this call.
QString openSslErrors()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += QString::fromLatin1(buffer);
    }
    return text;
}

// Reads an open file from its start by position, leaving the descriptor's offset alone.
struct PositionalReader
{
    // Borrowed from the caller; nothing here closes it.
    int fd = -1;
    off_t offset = 0;
    // Set on a read error or a stop. CMS_verify reports both as a plain failure, and this flag
    // tells them from a signature that does not match.
    bool failed = false;
    const std::atomic<bool> *stop = nullptr;
};

// Read callback of the BIO: returns the bytes read, 0 at the end of the file and -1 on failure.
int positionalRead(BIO *bio, char *buffer, int length)
{
    auto *reader = static_cast<PositionalReader *>(BIO_get_data(bio));
    if (length <= 0)
        return 0;
    // The flag is looked at before each block, so a stop takes effect at the next read and not in
    // the middle of one.
    if (reader->stop && reader->stop->load()) {
        reader->failed = true;
        return -1;
    }
    ssize_t count;
    do {
        count = ::pread(reader->fd, buffer, size_t(length), reader->offset);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        reader->failed = true;
        return -1;
    }
    reader->offset += count;
    return int(count);
}

// There is nothing buffered, so a flush succeeds at once; other control requests are answered with
// 0.
long positionalControl(BIO *, int command, long, void *)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD *positionalMethod()
{
    // A static local is initialised once even when several threads arrive together, so the BIO
    // type is registered a single time and kept until the process ends.
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "positional read");
        BIO_meth_set_read(m, positionalRead);
        BIO_meth_set_ctrl(m, positionalControl);
        BIO_meth_set_create(m, [](BIO *bio) {
            // OpenSSL refuses to read from a BIO that is not marked as initialised.
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

// The whole signature file, refusing anything that is not a small regular file.
std::optional<QByteArray> readSignatureFile(const QString &path, CodeSignature *error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Such files are then turned away by the S_ISREG
    // check.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = errno == ENOENT ? failure(SignatureError::NoSignature, QStringLiteral("no signature file ") + path)
                                 : failure(SignatureError::Unreadable, QStringLiteral("cannot open ") + path);
        return std::nullopt;
    }
    struct stat status = {};
    QByteArray data;
    // The size is checked before memory is reserved for it. An empty file passes here and is
    // reported as malformed by parseSignature.
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxSignatureSize;
    if (ok) {
        data.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (ok && done < data.size()) {
            const ssize_t count = ::pread(fd, data.data() + done, size_t(data.size() - done), done);
            if (count < 0 && errno == EINTR)
                continue;
            // A count of 0 means the file shrank after fstat. That is a failure, so a partly read
            // signature is never returned.
            ok = count > 0;
            done += ok ? count : 0;
        }
    }
    ::close(fd);
    if (!ok) {
        *error = failure(SignatureError::Unreadable, QStringLiteral("not a readable signature file: ") + path);
        return std::nullopt;
    }
    return data;
}

QString entryText(X509_NAME *name, int nid)
{
    // Searching from -1 finds the first entry of this kind; further ones in the same subject are
    // not looked at.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    // Converts from whichever string type the certificate uses and allocates the result, which has
    // to be released with OPENSSL_free.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

// The first non-empty entry wins: with an empty common name and the unit "Build", the result is
// "Build".
QString displayName(X509 *certificate)
{
    X509_NAME *subject = X509_get_subject_name(certificate);
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const QString text = entryText(subject, nid);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

bool maySignCode(X509 *certificate)
{
    // Computes the cached extension flags; both getters answer "all" when the extension is absent.
    X509_check_purpose(certificate, -1, 0);
    // Both bits are required. A certificate whose extended key usage lists only server
    // authentication fails the first test, and one whose key usage allows only certificate signing
    // fails the second.
    return (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0
        && (X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) != 0;
}

// Whether the certificate's extended key usage names the setup signing usage.
bool signsSetups(X509 *certificate)
{
    // The 1 accepts the dotted number form only, so the setting is not looked up as an object
    // name.
    const ObjectPtr wanted(OBJ_txt2obj(ORV_CODESIGN_SETUP_USAGE, 1));
    // The result is null when the extension is absent, and the answer is then false: unlike code
    // signing, this usage has to be named explicitly.
    const std::unique_ptr<EXTENDED_KEY_USAGE, UsagesDeleter> usages(
        static_cast<EXTENDED_KEY_USAGE *>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    if (!wanted || !usages)
        return false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        if (OBJ_cmp(sk_ASN1_OBJECT_value(usages.get(), i), wanted.get()) == 0)
            return true;
    }
    return false;
}

std::optional<CmsPtr> parseSignature(const QByteArray &signature, const QString &signatureFile, CodeSignature *error)
{
    // The queue belongs to the thread and may hold entries of earlier calls. The verification
    // later judges by the oldest entry, so it has to start empty.
    ERR_clear_error();
    // The BIO reads the array's bytes in place without copying them, so signature has to outlive
    // it, as it does within this function.
    BioPtr signatureBio(BIO_new_mem_buf(signature.constData(), int(signature.size())));
    // PEM is recognised only at the very start. A PEM block with other text before it goes to the
    // DER reader and ends as malformed.
    CmsPtr cms(signature.startsWith("-----BEGIN") ? PEM_read_bio_CMS(signatureBio.get(), nullptr, nullptr, nullptr)
                                                  : d2i_CMS_bio(signatureBio.get(), nullptr));
    // Signatures that embed their content are refused as well, because the content to be checked
    // is the separate file.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) {
        ERR_clear_error();
        *error = failure(SignatureError::Malformed, QStringLiteral("no detached CMS signature in ") + signatureFile);
        return std::nullopt;
    }
    return cms;
}

std::optional<StorePtr> loadAnchors(const QString &trustAnchorFile, CodeSignature *error)
{
    // The store starts empty and receives nothing but the given file, so the system's own CA
    // certificates play no part.
    StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), QFile::encodeName(trustAnchorFile).constData()) != 1) {
        ERR_clear_error();
        *error = failure(SignatureError::Unreadable,
                         QStringLiteral("cannot read the trust anchors ") + trustAnchorFile);
        return std::nullopt;
    }
    // The S/MIME purpose that CMS checks by default does not fit code signing; the signer's
    // usage is checked on its own instead.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

// The verdict on a signer's certificate that the chain already vouched for.
CodeSignature signerVerdict(X509 *signer)
{
    // A missing signer takes the same path as an unusable certificate. The setup usage is only
    // reported and does not affect validity.
    const bool usable = signer && maySignCode(signer);
    const QString name = signer ? displayName(signer) : QString();
    if (!usable)
        return failure(SignatureError::Untrusted, QStringLiteral("the signer's certificate may not sign code"));
    if (name.isEmpty())
        return failure(SignatureError::Untrusted, QStringLiteral("the signer's certificate has no name"));
    CodeSignature result;
    result.signerName = name;
    result.signsSetups = signsSetups(signer);
    return result;
}

// Reason numbers are unique only within one OpenSSL library, so both parts of the code are
// compared.
bool hasReason(unsigned long code, int library, int reason)
{
    return ERR_GET_LIB(code) == library && ERR_GET_REASON(code) == reason;
}

} // namespace

QString signatureFilePath(const QString &filePath)
{
    return filePath + QStringLiteral(".sig");
}

QString defaultTrustAnchorFile()
{
    return overrideRoot() + QStringLiteral(ORV_CODESIGN_TRUST_ANCHOR);
}

QString defaultSignerName()
{
    return QStringLiteral(ORV_CODESIGN_SIGNER);
}

QString setupSigningUsage()
{
    return QStringLiteral(ORV_CODESIGN_SETUP_USAGE);
}

CodeSignature inspectSignatureFile(const QString &signatureFile, const QString &trustAnchorFile)
{
    CodeSignature result;
    const std::optional<QByteArray> signature = readSignatureFile(signatureFile, &result);
    if (!signature)
        return result;
    return inspectSignature(*signature, signatureFile, trustAnchorFile);
}

// Works without the signed content, so a valid result speaks only for the certificate: the
// signature value itself is not checked here, and verifyCodeSignature is still needed.
CodeSignature inspectSignature(const QByteArray &signature, const QString &signatureName,
                               const QString &trustAnchorFile)
{
    CodeSignature result;
    std::optional<CmsPtr> cms = parseSignature(signature, signatureName, &result);
    if (!cms)
        return result;
    std::optional<StorePtr> store = loadAnchors(trustAnchorFile, &result);
    if (!store)
        return result;

    // The first signer's certificate among those the signature carries.
    STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms->get());
    CMS_SignerInfo *first = infos && sk_CMS_SignerInfo_num(infos) > 0 ? sk_CMS_SignerInfo_value(infos, 0) : nullptr;
    // signer below points into this list without a reference of its own, so the list has to live
    // until the verdict is made.
    const std::unique_ptr<STACK_OF(X509), CertificatesDeleter> certificates(CMS_get1_certs(cms->get()));
    X509 *signer = nullptr;
    for (int i = 0; first && certificates && i < sk_X509_num(certificates.get()); ++i) {
        // Zero means that the certificate matches the issuer and serial number, or the key
        // identifier, that the signer info names.
        if (CMS_SignerInfo_cert_cmp(first, sk_X509_value(certificates.get(), i)) == 0) {
            signer = sk_X509_value(certificates.get(), i);
            break;
        }
    }
    if (!signer) {
        ERR_clear_error();
        return failure(SignatureError::Untrusted, QStringLiteral("the signature carries no signer certificate"));
    }
    StoreContextPtr context(X509_STORE_CTX_new());
    // The certificates from the signature serve only as possible intermediates; the chain still
    // has to end at one from the store.
    const bool chained = context && X509_STORE_CTX_init(context.get(), store->get(), signer, certificates.get()) == 1
        && X509_verify_cert(context.get()) == 1;
    ERR_clear_error();
    if (!chained)
        return failure(SignatureError::Untrusted,
                       QStringLiteral("the signer's certificate does not chain to a trust anchor"));
    return signerVerdict(signer);
}

CodeSignature verifyCodeSignature(const QString &filePath, const QString &trustAnchorFile)
{
    const QByteArray native = QFile::encodeName(filePath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failure(SignatureError::Unreadable, QStringLiteral("cannot open ") + filePath);
    // The signature's path is derived from filePath, while the content comes from the descriptor
    // opened above.
    const CodeSignature result = verifyCodeSignature(fd, signatureFilePath(filePath), trustAnchorFile);
    ::close(fd);
    return result;
}

CodeSignature verifyCodeSignature(int fd, const QString &signatureFile, const QString &trustAnchorFile,
                                  const std::atomic<bool> *stop)
{
    struct stat status = {};
    // The content file is checked before the signature is looked for, so a folder is reported as
    // unreadable and not as unsigned.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return failure(SignatureError::Unreadable, QStringLiteral("not a regular file"));
    CodeSignature result;
    const std::optional<QByteArray> signature = readSignatureFile(signatureFile, &result);
    if (!signature)
        return result;
    return verifyCodeSignature(fd, *signature, signatureFile, trustAnchorFile, stop);
}

CodeSignature verifyCodeSignature(int fd, const QByteArray &signature, const QString &signatureName,
                                  const QString &trustAnchorFile, const std::atomic<bool> *stop)
{
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return failure(SignatureError::Unreadable, QStringLiteral("not a regular file"));
    // Signatures handed over as bytes did not pass through readSignatureFile, so its limit is
    // applied here. It also keeps the size within the int that parseSignature passes to OpenSSL.
    if (signature.size() > maxSignatureSize)
        return failure(SignatureError::Unreadable, QStringLiteral("not a signature: ") + signatureName);

    CodeSignature result;
    const QString &signatureFile = signatureName;
    std::optional<CmsPtr> parsed = parseSignature(signature, signatureFile, &result);
    if (!parsed)
        return result;
    const CmsPtr cms = std::move(*parsed);
    std::optional<StorePtr> anchors = loadAnchors(trustAnchorFile, &result);
    if (!anchors)
        return result;
    const StorePtr store = std::move(*anchors);

    // Declared before the BIO, which keeps its address: locals are destroyed in reverse order, so
    // the reader outlives the BIO.
    PositionalReader reader{fd, 0, false, stop};
    BioPtr content(BIO_new(positionalMethod()));
    if (!content)
        return failure(SignatureError::Unreadable, QStringLiteral("out of memory"));
    BIO_set_data(content.get(), &reader);

    // CMS_BINARY hashes the bytes as they are; without it the content is treated as text and its
    // line ends are converted. No output BIO is given, so the content is read and hashed but not
    // copied anywhere.
    const int verified = CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY);
    // Comes before the look at verified, because a failed read also makes the verification fail
    // and would otherwise be reported as a mismatch.
    if (reader.failed) {
        ERR_clear_error();
        return failure(SignatureError::Unreadable, QStringLiteral("read error in the signed file"));
    }
    if (verified != 1) {
        // The oldest error names the cause. It is peeked at first because openSslErrors() removes
        // the entries while it collects the text.
        const unsigned long first = ERR_peek_error();
        const bool untrusted = hasReason(first, ERR_LIB_CMS, CMS_R_CERTIFICATE_VERIFY_ERROR)
            || hasReason(first, ERR_LIB_CMS, CMS_R_SIGNER_CERTIFICATE_NOT_FOUND);
        const QString details = openSslErrors();
        return failure(untrusted ? SignatureError::Untrusted : SignatureError::Mismatch, details);
    }

    // CMS_verify has succeeded for all signers at this point; the first one gives the name. The
    // stack belongs to the caller but the certificates to cms, so only the stack is freed below.
    STACK_OF(X509) *signers = CMS_get0_signers(cms.get());
    X509 *signer = signers && sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : nullptr;
    result = signerVerdict(signer);
    sk_X509_free(signers);
    ERR_clear_error();
    return result;
}

CodeSignature verifyProcessCodeSignature(qint64 pid, const QString &trustAnchorFile, QString *executablePath)
{
    // Cleared up front, so that a failure before the path is known does not leave an older value
    // in place.
    if (executablePath)
        executablePath->clear();
    if (pid <= 0)
        return failure(SignatureError::Unreadable, QStringLiteral("no process"));
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // Opened first: the check covers the file the process runs, whatever its path names later.
    const int fd = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(SignatureError::Unreadable,
                       QStringLiteral("cannot open the executable of process ") + QString::number(pid));
    char buffer[4096];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink neither adds a terminator nor reports truncation. A result that fills the buffer
    // may be cut off, so 4095 bytes is the longest path accepted.
    if (length <= 0 || size_t(length) >= sizeof buffer) {
        ::close(fd);
        return failure(SignatureError::Unreadable,
                       QStringLiteral("cannot read the executable path of process ") + QString::number(pid));
    }
    const QString path = QFile::decodeName(QByteArray(buffer, length));
    if (executablePath)
        *executablePath = path;
    // For a deleted executable Linux appends " (deleted)" to the link's text. "/opt/app" then
    // reads "/opt/app (deleted)", and the signature is looked for at "/opt/app (deleted).sig".
    const CodeSignature result = verifyCodeSignature(fd, signatureFilePath(path), trustAnchorFile);
    ::close(fd);
    return result;
}

} // namespace platform
