/*
 * Decides whether the process at the other end of a pipe is the required program. Binding the
 * pipe's peer yields an identity; satisfies() then tests the file name, the signature by way of
 * the process-wide verdict cache, and last the peer's environment. Its answer holds for the moment
 * it is given, so stillCurrent() repeats the binding's checks later on an identity that is kept.
 */
#include "common/security/codeidentity.h"

#include "common/security/peerbinding.h"
#include "common/security/signatureverdictcache.h"
#include "platform/codesignature.h"
#include "platform/localpipe.h"
#include "platform/processimage.h"

#include <QFile>
#include <QString>

#include <spdlog/spdlog.h>

namespace xqj::common::security {

namespace {

// Splits at either kind of separator: "/opt/app/Tool" gives "Tool", a path without a separator
// comes back whole, and one that ends in a separator gives an empty name.
std::u16string fileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toStdU16String();
}

bool sameIgnoringCase(const std::u16string &a, const std::u16string &b)
{
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool CodeIdentity::satisfies(const CodeSignatureRequirement &requirement) const
{
    // An empty signer name is turned away before the cache is asked, so it leaves no entry there.
    if (!m_image || requirement.signerName.empty())
        return false;
    if (!requirement.executableName.empty()
        && !sameIgnoringCase(fileNameOf(m_image->path()), requirement.executableName))
        return false;
    // Signer and anchor file belong in the key: without them, a verdict reached for one
    // requirement would answer for a different one on the same process.
    const SignatureVerdictCache::Key key{m_image->pid(),  m_image->startTime(),   m_image->stamp(),
                                         m_image->path(), requirement.signerName, requirement.trustAnchorFile};
    const bool signedBy = SignatureVerdictCache::processWide().verdict(key, [&] {
        return verifySignerName(m_image->path(), m_image->fileDescriptor(), requirement.signerName,
                                requirement.trustAnchorFile);
    });
    if (!signedBy || !m_binding)
        return signedBy;
    // Read only now: the environment lies in the process's memory, which an untrusted program
    // could make a read of wait on.
    const auto variables = m_binding->loaderVariables();
    // An environment that could not be read refuses the peer just as a loader variable does; only
    // a list that was read and is empty passes.
    if (!variables || !variables->empty()) {
        spdlog::warn("Peer process {} ({}) refused: {}", m_image->pid(), m_image->path(),
                     variables ? "started with " + variables->front() : std::string("its environment cannot be read"));
        return false;
    }
    return true;
}

// m_image is declared before m_binding and so is initialised first, while `binding` still holds
// its pointer. Swapping the two members would make it read a moved-from pointer.
CodeIdentity::CodeIdentity(std::shared_ptr<const PeerBinding> binding)
    : m_image(binding ? binding->image() : nullptr)
    , m_binding(std::move(binding))
{}

std::int64_t CodeIdentity::processId() const
{
    return m_image ? m_image->pid() : 0;
}

bool CodeIdentity::stillCurrent() const
{
    return m_binding && m_binding->recheck() == PeerBinding::Status::Bound;
}

const std::string &CodeIdentity::executablePath() const
{
    // Static because the method returns a reference, which must outlive the call even without an
    // image.
    static const std::string none;
    return m_image ? m_image->path() : none;
}

std::optional<CodeIdentity> codeIdentityForNamedPipe(const platform::PipeHandle &pipe, bool isServer)
{
    // The kernel records either side's process: the client's at connect, the server's at listen.
    (void)isServer;
    PeerBinding::Status status = PeerBinding::Status::Gone;
    std::shared_ptr<const PeerBinding> binding = PeerBinding::bind(pipe.native(), &status);
    if (!binding) {
        // A peer that has gone yields no identity without a warning; the other refusals are logged
        // with their reason.
        if (status != PeerBinding::Status::Gone)
            spdlog::warn("Peer process refused: {}", PeerBinding::describe(status));
        return std::nullopt;
    }
    return CodeIdentity(std::move(binding));
}

bool verifySignerName(const std::string &path, int fd, const std::u16string &signerName,
                      const std::string &trustAnchorFile)
{
    if (signerName.empty())
        return false;
    const QString anchors = trustAnchorFile.empty() ? platform::defaultTrustAnchorFile()
                                                    : QFile::decodeName(QByteArray::fromStdString(trustAnchorFile));
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const platform::CodeSignature signature = platform::verifyCodeSignature(fd, platform::signatureFilePath(file),
                                                                            anchors);
    if (!signature.isValid()) {
        spdlog::warn("Peer executable {} has no valid signature: {}", path, signature.errorText.toStdString());
        return false;
    }
    // QString's == compares with case, unlike the file name check in satisfies().
    return signature.signerName == QString::fromStdU16String(signerName);
}

} // namespace xqj::common::security
