#pragma once

#include "common/affine_task.h"
#include "common/main_thread_executor.h"
#include "common/transport/transportpeer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace affine {
class task_control;
}

// Shares the account's access token with the maker's other programs on this computer: a peer
// of the local message transport that registers the provider topic, answers every token
// request ("AUTH") with the token ("AUTR"), and pushes the token ("AUTU") to every peer that
// announced the consumer topic whenever the token or the set of peers changes. Everything runs
// on the executor's thread (the main thread).
class MQTokenProvider
{
public:
    using TokenGetter = std::function<std::string()>;
    // Told whether a consumer acknowledged a non-empty token.
    using Completion = std::function<void(bool delivered)>;

    static constexpr std::string_view ProviderTopic = "xqj.raduziver.access-token.v1";
    static constexpr std::string_view ConsumerTopic = "xqj.access-token-consumer.v1";
    static constexpr std::uint32_t TokenRequestTag = xqj::common::transport::makeTag("AUTH");
    static constexpr std::uint32_t TokenReplyTag = xqj::common::transport::makeTag("AUTR");
    static constexpr std::uint32_t TokenUpdateTag = xqj::common::transport::makeTag("AUTU");
    // How long one consumer may take to acknowledge an update.
    static constexpr std::int64_t ConsumerTimeoutMs = 500;

    // Starts connecting and registering at once.
    MQTokenProvider(const xqj::common::transport::TransportBackendConfig &config, TokenGetter getter,
                    affine::main_thread_executor executor);
    // Stops the peer and waits for every task of the provider.
    ~MQTokenProvider();

    MQTokenProvider(const MQTokenProvider &) = delete;
    MQTokenProvider &operator=(const MQTokenProvider &) = delete;

    // Starts a token update to every consumer, replacing one that still runs; returns at once.
    // A completion is called once, by the first update run that ends without being replaced,
    // and replaces a completion still pending (which is then never called).
    void pushToken(Completion completion = {});

private:
    affine::affine_task<void> registerProvider();
    void onTransportMessage(const xqj::common::transport::TransportMessage &message);
    affine::affine_task<void> replyToTokenRequest(xqj::common::transport::TransportMessage request);
    void onTransportPeersChanged();
    affine::affine_task<void> sendTokenUpdate();
    std::shared_ptr<affine::task_control> spawnTask(affine::affine_task<void> task);

    TokenGetter m_getter;
    affine::main_thread_executor m_executor;
    xqj::common::transport::TransportPeer m_peer;
    std::shared_ptr<affine::task_control> m_tasks;
    std::shared_ptr<affine::task_control> m_updateTask;
    Completion m_pendingCompletion;
    std::unique_ptr<xqj::common::transport::TransportSubscription> m_messageSubscription;
    std::unique_ptr<xqj::common::transport::TransportSubscription> m_peersSubscription;
    // Tasks spawned into m_tasks; finished ones are let go when the next one starts.
    std::vector<std::shared_ptr<affine::task_control>> m_spawned;
};
