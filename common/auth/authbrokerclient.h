#pragma once

#include "common/security/codesignaturerequirement.h"
#include "common/transport/brokerendpoint.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Taking part in the maker's local auth broker as a token client: the transport configuration
// of the broker's pipe, and the channel policy that proves knowledge of the shared key in a
// challenge handshake and accepts the broker only when it is the maker's signed program.
namespace xqj::common::auth {

using SharedKey = std::array<std::uint8_t, 32>;
using MacLabel = std::array<std::uint8_t, 8>;
using Challenge = std::array<std::uint8_t, 32>;
using Mac = std::array<std::uint8_t, 32>;

// The role a process takes in the handshake, sent as one byte.
enum class TokenRole : std::uint8_t {
    Client = 1,
};

// Every handshake packet payload starts with this byte.
inline constexpr std::uint8_t HandshakeVersion = 0x01;
// A channel's handshake must be done within this time of the policy's creation.
inline constexpr std::chrono::seconds HandshakeDeadline{10};
// Message budget of the broker's transport (the link's own payload limit is 32 bytes less).
inline constexpr std::uint64_t BrokerPayloadSize = 8192;
// The broker program's file name (no suffix on this platform).
inline constexpr char BrokerExecutableName[] = "OrvaneMarquelAuthHelper";

// What must match the maker's broker. The program's built-in values are settings
// (account/servicesettings).
struct AuthBrokerSettings
{
    // The maker's internet domain with its labels reversed ("example.xqj"): letters, digits,
    // "." and "-" only.
    std::string reversedDomain;
    SharedKey sharedKey{};
    MacLabel macLabel{};
    // The broker: its executable name and signer.
    security::CodeSignatureRequirement broker;
};

// The configuration of the broker's pipe: local kind, payload size BrokerPayloadSize, the
// endpoint id of authBrokerEndpoint(), the token client policy. Throws std::invalid_argument
// for a reversed domain that is empty or has other characters.
transport::TransportBackendConfig authBrokerConfig(const AuthBrokerSettings &settings);

// The reversed domain, ".auth-broker", "." and the text that names the current user in pipe
// names (platform::currentUserPipeId), so the name is the user's own.
std::string authBrokerEndpoint(const std::string &reversedDomain);
std::string authBrokerEndpoint(const std::string &reversedDomain, const std::string &userId);

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// A factory of client policies; each policy is created with its own deadline (HandshakeDeadline
// from its creation, by `clock`, the steady clock when empty).
transport::PolicyFactory tokenClientPolicy(TokenRole role, const SharedKey &key, const MacLabel &label,
                                           security::CodeSignatureRequirement broker, SteadyClock clock = {});

// HMAC-SHA256 with the key over the label, the version byte, the role byte and the challenge.
Mac computeHandshakeMac(const SharedKey &key, const MacLabel &label, TokenRole role, const Challenge &challenge);

// HMAC-SHA256. Throws std::length_error "HMAC input too large" for inputs beyond 4 GiB and
// std::runtime_error "Could not open HMAC provider" / "Could not compute HMAC".
Mac hmacSha256(const std::uint8_t *key, std::size_t keySize, const std::uint8_t *data, std::size_t dataSize);

} // namespace xqj::common::auth
