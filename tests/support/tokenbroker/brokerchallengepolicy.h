#pragma once

#include "common/auth/authbrokerclient.h"
#include "common/transport/localchannelpolicy.h"

// The broker's side of the token handshake, as the test broker plays it: it opens with a fresh
// random challenge, takes the client's greeting (the version byte and its role), checks the
// client's HMAC over the challenge and confirms with the version byte alone. The pipe already
// admits only processes of this user; clients are not checked beyond the key.
class BrokerChallengePolicy final : public xqj::common::transport::LocalChannelPolicy
{
public:
    BrokerChallengePolicy(const xqj::common::auth::SharedKey &key, const xqj::common::auth::MacLabel &label);

    static xqj::common::transport::PolicyFactory factory(const xqj::common::auth::SharedKey &key,
                                                         const xqj::common::auth::MacLabel &label);

    xqj::common::transport::Bytes initialHandshake() override;
    bool verifyPeer(const xqj::common::security::CodeIdentity &identity) override;
    std::optional<xqj::common::transport::HandshakeResult> onHandshake(
        const xqj::common::transport::Bytes &payload) override;
    bool allowMessage(const xqj::common::transport::Message &message) override;

    const xqj::common::auth::Challenge &challenge() const { return m_challenge; }

private:
    const xqj::common::auth::SharedKey m_key;
    const xqj::common::auth::MacLabel m_label;
    xqj::common::auth::Challenge m_challenge{};
    int m_role = -1; // the greeting's role byte; -1 before the greeting
    bool m_authenticated = false;
};
