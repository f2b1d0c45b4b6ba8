#pragma once

#include "common/security/codesignaturerequirement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class PipeHandle;
class ProcessImage;
} // namespace platform

namespace xqj::common::security {

class PeerBinding;

// The program running at the other end of a pipe: the peer process and its executable file,
// held open for the identity's whole life so that a later swap of the path cannot change what
// was checked. Copies share the open file.
class CodeIdentity
{
public:
    // Bound to its connection: it is satisfied only while the process is free of loader
    // variables that would make it run code its executable does not hold.
    explicit CodeIdentity(std::shared_ptr<const PeerBinding> binding);

    // The executable's file name matches the required one (ignoring case) and the executable
    // carries a valid signature by the required signer.
    bool satisfies(const CodeSignatureRequirement &requirement) const;

    std::int64_t processId() const;
    const std::string &executablePath() const;

    // The process is still alive, runs the same, unchanged executable as when this identity
    // was established, still holds its end and is not traced, so every check made on it
    // still holds.
    bool stillCurrent() const;

private:
    std::shared_ptr<const platform::ProcessImage> m_image;
    std::shared_ptr<const PeerBinding> m_binding;
};

// The identity of the process at the other end of a connected pipe, bound to that pipe
// (PeerBinding); none when it cannot be established (the process ended, its executable cannot
// be opened) or the process is not bound to the pipe (it does not hold its end itself, it is
// traced). `isServer` is true when
// this side created the pipe, so the peer is its client.
std::optional<CodeIdentity> codeIdentityForNamedPipe(const platform::PipeHandle &pipe, bool isServer);

// Whether the open executable `fd` (found at `path`, its signature beside that path) carries a
// valid signature that chains to the trust anchors (empty: the configured ones) and whose
// signer's display name equals `signerName` exactly, with case. False for an empty name.
bool verifySignerName(const std::string &path, int fd, const std::u16string &signerName,
                      const std::string &trustAnchorFile = {});

} // namespace xqj::common::security
