#pragma once

#include <string>

namespace xqj::common::security {

// What the program at the other end of a pipe must be.
struct CodeSignatureRequirement
{
    // The same requirement in the other platform's code-signing requirement language; carried
    // for that platform, not evaluated here.
    std::string codeRequirement;
    // Required simple display name of the signing certificate; an empty name is never satisfied.
    std::u16string signerName;
    // Required file name of the executable, compared without regard to case; empty = any.
    std::u16string executableName;
    // The trust anchors (a PEM file of CA certificates) the signature must chain to; empty =
    // the program's configured ones.
    std::string trustAnchorFile;
};

} // namespace xqj::common::security
