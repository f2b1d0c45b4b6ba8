/*
 * Plays the broker in a challenge handshake that moves from greeting to answer to authenticated.
 * Messages are refused until the last state, and one object serves one handshake because the
 * challenge, role and result live in its members.
 */
#include "tests/support/tokenbroker/brokerchallengepolicy.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

using namespace xqj::common;
using auth::HandshakeVersion;

BrokerChallengePolicy::BrokerChallengePolicy(const auth::SharedKey &key, const auth::MacLabel &label)
    : m_key(key)
    , m_label(label)
{
    if (RAND_bytes(m_challenge.data(), int(m_challenge.size())) != 1)
        throw std::runtime_error("No random bytes for the challenge");
}

transport::PolicyFactory BrokerChallengePolicy::factory(const auth::SharedKey &key, const auth::MacLabel &label)
{
    // Key and label are captured by value, so the factory may outlive its arguments. Each call
    // builds a new policy and with it a new challenge.
    return [key, label] { return std::make_unique<BrokerChallengePolicy>(key, label); };
}

transport::Bytes BrokerChallengePolicy::initialHandshake()
{
    transport::Bytes payload(1 + m_challenge.size());
    payload[0] = HandshakeVersion;
    std::copy(m_challenge.begin(), m_challenge.end(), payload.begin() + 1);
    return payload;
}

bool BrokerChallengePolicy::verifyPeer(const security::CodeIdentity &)
{
    return true;
}

std::optional<transport::HandshakeResult> BrokerChallengePolicy::onHandshake(const transport::Bytes &payload)
{
    if (m_authenticated || payload.empty() || payload[0] != HandshakeVersion)
        return std::nullopt;
    // The two-byte greeting is accepted once. A repeated one fails the length check below, so the
    // role cannot change afterwards.
    if (m_role < 0 && payload.size() == 2) {
        m_role = payload[1];
        return transport::HandshakeResult{false, std::nullopt};
    }
    const std::size_t answerSize = 2 + auth::Mac().size();
    if (m_role < 0 || payload.size() != answerSize || payload[1] != m_role)
        return std::nullopt;
    // The role enters the MAC, so an answer computed for another role does not match.
    const auth::Mac expected = auth::computeHandshakeMac(m_key, m_label, auth::TokenRole(m_role), m_challenge);
    // The length was checked above, so the read stays within the payload. CRYPTO_memcmp takes the
    // same time wherever the bytes differ.
    if (CRYPTO_memcmp(expected.data(), payload.data() + 2, expected.size()) != 0)
        return std::nullopt;
    m_authenticated = true;
    return transport::HandshakeResult{true, transport::Bytes{HandshakeVersion}};
}

bool BrokerChallengePolicy::allowMessage(const transport::Message &)
{
    return m_authenticated;
}
