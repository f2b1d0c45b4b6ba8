/*
 * Checks a backend configuration and builds the endpoint for its kind; a null result is the sole
 * sign of refusal.
 */
#include "common/transport/brokerendpoint.h"

#include "common/transport/inprocessendpoint.h"
#include "common/transport/localendpoint.h"

namespace xqj::common::transport {

std::unique_ptr<BrokerEndpoint> makeEndpoint(const TransportBackendConfig &config, bool canHost)
{
    // Both bounds are inclusive: 255 is refused, 256 accepted.
    if (config.payloadSize < MinPayloadSize || config.payloadSize > MaxPayload)
        return nullptr;
    switch (config.kind) {
    case TransportBackendConfig::InProcess:
        // Refused rather than ignored, so that a configured check is not silently skipped.
        if (config.peerVerifier || config.policyFactory)
            return nullptr;
        return makeInProcessEndpoint(config.domainName);
    case TransportBackendConfig::Local:
        return std::make_unique<LocalEndpoint>(config.endpointId, canHost, config.peerVerifier, config.policyFactory);
    default: return nullptr;
    }
}

} // namespace xqj::common::transport
