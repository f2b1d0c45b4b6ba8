#pragma once

#include "common/transport/localchannelpolicy.h"
#include "common/transport/messagechannel.h"

#include <functional>
#include <memory>
#include <string_view>

namespace xqj::common::transport {

// Channels of whole messages over pipe connections, with an optional handshake in front.
// Without a policy each side opens with an empty packet and counts as authenticated when the
// other's arrives; with one, the policy's handshake decides. A received message is queued
// (at most MaxQueuedMessages and MaxQueuedBytes of payload); any protocol violation fails the
// channel instead of raising. A message that does not fit waits on the reader thread for up
// to FullInboxWaitMs until the owner takes enough; only then does it fail the channel.

inline constexpr std::size_t MaxQueuedMessages = 64;
inline constexpr std::size_t MaxQueuedBytes = 4194304;
inline constexpr int FullInboxWaitMs = 1000;

// Opens a channel to the pipe of that endpoint (server mode: creates the pipe for one client).
// Throws "Local channel policy factory returned no policy" and the errors of opening a pipe.
std::unique_ptr<LocalMessageChannel> connectLocal(std::string_view endpointId, bool serverMode, PeerVerifier verifier,
                                                  PolicyFactory policyFactory);

using ChannelAcceptCallback = std::function<void(std::unique_ptr<LocalMessageChannel>)>;

// Listens at the pipe of that endpoint and hands a channel for every accepted client to
// `accept`, on the listener's thread. Throws std::invalid_argument "Local listener requires an
// acceptance callback" for an empty callback, and the errors of creating a listener.
// `onFailed` runs when accepting fails for good.
std::unique_ptr<LocalMessageListener> listenLocal(std::string_view endpointId, ChannelAcceptCallback accept,
                                                  PeerVerifier verifier, PolicyFactory policyFactory,
                                                  std::function<void()> onFailed = {});

} // namespace xqj::common::transport
