#include "privileged/clientverifier.h"

#include "common/security/peerbinding.h"
#include "common/security/signatureverdictcache.h"
#include "platform/codesignature.h"
#include "platform/peerprocess.h"
#include "platform/processimage.h"

#include <QFile>

#include <sys/stat.h>

using xqj::common::security::PeerBinding;
using xqj::common::security::SignatureVerdictCache;

ClientVerdict verifyClient(int socketFd, const ClientCheck &check, const std::atomic<bool> &stop)
{
    ClientVerdict verdict;
    const std::optional<platform::SocketPeer> peer = platform::socketPeer(socketFd);
    if (!peer)
        return verdict;
    verdict.pid = peer->pid;
    PeerBinding::Status status = PeerBinding::Status::Gone;
    std::shared_ptr<const PeerBinding> binding = PeerBinding::bind(socketFd, &status);
    if (binding)
        verdict.path = QFile::decodeName(QByteArray::fromStdString(binding->image()->path()));
    if (!binding) {
        if (status != PeerBinding::Status::Gone)
            verdict.refusal = QString::fromLatin1(PeerBinding::describe(status));
        return verdict;
    }
    if (binding->uid() != check.servedUser.uid) {
        verdict.refusal = QStringLiteral("user %1 is not the user served").arg(binding->uid());
        return verdict;
    }
    struct stat file = {};
    const int executable = binding->image()->fileDescriptor();
    if (::fstat(executable, &file) != 0 || file.st_size > check.maxExecutableBytes) {
        verdict.refusal = QStringLiteral("an executable of %1 bytes, more than a client's may hold").arg(file.st_size);
        return verdict;
    }
    // The verdict on one process's executable holds for its further connections.
    const platform::ProcessImage &image = *binding->image();
    const SignatureVerdictCache::Key key{image.pid(),
                                         image.startTime(),
                                         image.stamp(),
                                         image.path(),
                                         check.signerName.toStdU16String(),
                                         QFile::encodeName(check.trustAnchorFile).toStdString()};
    const bool trusted = SignatureVerdictCache::processWide().verdict(key, [&] {
        // The signature lies where the client's user put it: read with that user's rights, so
        // that nothing he could not read himself is read for him.
        const QString signatureFile = platform::signatureFilePath(verdict.path);
        QByteArray signatureBytes;
        if (!readSmallFileAsUser(QFile::encodeName(signatureFile), check.servedUser, 1024 * 1024, &signatureBytes,
                                 &verdict.refusal))
            return false;
        const platform::CodeSignature signature = platform::verifyCodeSignature(
            executable, signatureBytes, signatureFile, check.trustAnchorFile, &stop);
        if (!signature.isValid() || signature.signerName != check.signerName) {
            verdict.refusal = signature.isValid() ? QStringLiteral("signed by ") + signature.signerName
                                                  : signature.errorText;
            return false;
        }
        return true;
    });
    if (stop.load())
        return verdict;
    if (!trusted) {
        if (verdict.refusal.isEmpty())
            verdict.refusal = QStringLiteral("its executable's signature was found not valid before");
        return verdict;
    }
    // Read only now that the executable is known to be the maker's: the environment lies in
    // the process's memory, which an untrusted program could make this read wait on.
    const auto variables = binding->loaderVariables();
    if (!variables || !variables->empty()) {
        verdict.refusal = variables ? QStringLiteral("started with ") + QString::fromStdString(variables->front())
                                    : QStringLiteral("its environment cannot be read");
        return verdict;
    }
    // Once more, after the long checks: an exec meanwhile shows now.
    const PeerBinding::Status again = binding->recheck();
    if (again != PeerBinding::Status::Bound) {
        if (again != PeerBinding::Status::Gone)
            verdict.refusal = QString::fromLatin1(PeerBinding::describe(again));
        return verdict;
    }
    verdict.binding = std::move(binding);
    return verdict;
}
