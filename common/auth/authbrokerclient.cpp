/*
 * Sets up the client side of the broker's pipe and answers its challenge handshake. The
 * configuration carries a factory, and each policy it makes tracks one handshake: send the version
 * and role, receive a challenge, return a MAC over it, then wait for the confirmation. Messages
 * are allowed only after that last step. The MAC is computed with OpenSSL's EVP interface, and its
 * failures surface as exceptions.
 */
#include "common/auth/authbrokerclient.h"

#include "common/security/codeidentity.h"
#include "common/transport/transporterrors.h"
#include "platform/localpipe.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace xqj::common::auth {

namespace {

using transport::Bytes;
using transport::HandshakeResult;

// The policy of one channel to the broker.
class Client final : public transport::LocalChannelPolicy
{
public:
    Client(TokenRole role, const SharedKey &key, const MacLabel &label, security::CodeSignatureRequirement broker,
           SteadyClock clock)
        : m_role(role)
        , m_key(key)
        , m_label(label)
        , m_broker(std::move(broker))
        , m_clock(std::move(clock))
        , m_deadline(m_clock() + HandshakeDeadline)
    {}

    Bytes initialHandshake() override { return {HandshakeVersion, std::uint8_t(m_role)}; }

    bool verifyPeer(const security::CodeIdentity &identity) override { return identity.satisfies(m_broker); }

    // Accepts exactly one challenge and then one confirmation. A packet that is late, of the wrong
    // size or out of turn yields no result and leaves the state unchanged.
    std::optional<HandshakeResult> onHandshake(const Bytes &payload) override
    {
        // The empty check must come before payload[0] is read. The deadline itself is already too
        // late: a policy created at 100 s refuses a packet at 110 s.
        if (m_clock() >= m_deadline || payload.empty() || payload[0] != HandshakeVersion)
            return std::nullopt;
        // A challenge packet is 33 bytes: the version byte and 32 challenge bytes. The exact size
        // also keeps the copy below within the array.
        if (m_state == WaitingForChallenge && payload.size() == 1 + Challenge().size()) {
            Challenge challenge;
            std::copy(payload.begin() + 1, payload.end(), challenge.begin());
            const Mac mac = computeHandshakeMac(m_key, m_label, m_role, challenge);
            Bytes answer{HandshakeVersion, std::uint8_t(m_role)};
            // The answer is 34 bytes: version, role and the 32-byte MAC.
            answer.insert(answer.end(), mac.begin(), mac.end());
            m_state = AnswerSent;
            return HandshakeResult{false, std::move(answer)};
        }
        // The confirmation is the version byte alone, and it counts only once the answer has been
        // produced.
        if (m_state == AnswerSent && payload.size() == 1) {
            m_state = Authenticated;
            return HandshakeResult{true, std::nullopt};
        }
        return std::nullopt;
    }

    bool allowMessage(const transport::Message &) override { return m_state == Authenticated; }

private:
    enum State { WaitingForChallenge = 0, AnswerSent = 1, Authenticated = 2 };

    const TokenRole m_role;
    const SharedKey m_key;
    const MacLabel m_label;
    const security::CodeSignatureRequirement m_broker;
    // Must stay declared before m_deadline: members are initialised in declaration order, and the
    // deadline is computed by calling this clock.
    const SteadyClock m_clock;
    const std::chrono::steady_clock::time_point m_deadline;
    State m_state = WaitingForChallenge;
};

// Compares against ASCII ranges directly, so the result does not depend on the locale.
bool isEndpointText(const std::string &text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Lets unique_ptr free both OpenSSL object types, so the exceptions thrown in hmacSha256() leak
// neither.
struct MacDeleter
{
    void operator()(EVP_MAC *mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX *context) const { EVP_MAC_CTX_free(context); }
};

} // namespace

transport::TransportBackendConfig authBrokerConfig(const AuthBrokerSettings &settings)
{
    if (!isEndpointText(settings.reversedDomain))
        throw std::invalid_argument("The auth broker's domain must be letters, digits, dots and hyphens");
    transport::TransportBackendConfig config;
    config.kind = transport::TransportBackendConfig::Local;
    config.payloadSize = BrokerPayloadSize;
    config.endpointId = authBrokerEndpoint(settings.reversedDomain);
    config.policyFactory = tokenClientPolicy(TokenRole::Client, settings.sharedKey, settings.macLabel, settings.broker);
    return config;
}

std::string authBrokerEndpoint(const std::string &reversedDomain)
{
    return authBrokerEndpoint(reversedDomain, platform::currentUserPipeId());
}

std::string authBrokerEndpoint(const std::string &reversedDomain, const std::string &userId)
{
    // For "example.xqj" and user id "42" this gives "example.xqj.auth-broker.42". The domain is
    // not checked here, only in authBrokerConfig().
    return reversedDomain + ".auth-broker." + userId;
}

transport::PolicyFactory tokenClientPolicy(TokenRole role, const SharedKey &key, const MacLabel &label,
                                           security::CodeSignatureRequirement broker, SteadyClock clock)
{
    if (!clock)
        clock = [] { return std::chrono::steady_clock::now(); };
    // The factory keeps its own copies and copies them again for each policy, so it can be called
    // repeatedly and outlive the arguments given here.
    return [role, key, label, broker = std::move(broker), clock = std::move(clock)]() {
        return std::make_unique<Client>(role, key, label, broker, clock);
    };
}

Mac computeHandshakeMac(const SharedKey &key, const MacLabel &label, TokenRole role, const Challenge &challenge)
{
    // 42 bytes in all: 8 of label, 1 of version, 1 of role and 32 of challenge. Both sides must
    // use this same order or the MACs will differ.
    std::array<std::uint8_t, MacLabel().size() + 2 + Challenge().size()> input{};
    auto out = std::copy(label.begin(), label.end(), input.begin());
    *out++ = HandshakeVersion;
    *out++ = std::uint8_t(role);
    std::copy(challenge.begin(), challenge.end(), out);
    return hmacSha256(key.data(), key.size(), input.data(), input.size());
}

Mac hmacSha256(const std::uint8_t *key, std::size_t keySize, const std::uint8_t *data, std::size_t dataSize)
{
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (keySize > limit || dataSize > limit)
        throw std::length_error(transport::errors::HmacInputTooLarge);
    const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    // A failed fetch leaves the context null too, so the single check below covers both steps.
    const std::unique_ptr<EVP_MAC_CTX, MacDeleter> context(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    if (!context)
        throw std::runtime_error(transport::errors::CannotOpenHmac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // A key pointer is always given: a null one would mean "keep the previous key".
    static const std::uint8_t emptyKey = 0;
    Mac result{};
    std::size_t written = 0;
    // Empty data skips the update call, so a null data pointer is fine when dataSize is 0. The
    // final length check rejects a digest that does not fill the result.
    if (EVP_MAC_init(context.get(), keySize ? key : &emptyKey, keySize, params) != 1
        || (dataSize && EVP_MAC_update(context.get(), data, dataSize) != 1)
        || EVP_MAC_final(context.get(), result.data(), &written, result.size()) != 1 || written != result.size())
        throw std::runtime_error(transport::errors::CannotComputeHmac);
    return result;
}

} // namespace xqj::common::auth
