#pragma once

#include "common/transport/messagechannel.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace xqj::common::transport {

// One end of an in-memory channel between two peers of one process. Each direction holds at
// most MaxQueuedMessages messages and MaxQueuedBytes of payload; destroying an end closes the
// channel for both.
class InProcessMessageChannel final : public MessageChannel
{
public:
    static constexpr std::size_t MaxQueuedMessages = 64;
    static constexpr std::size_t MaxQueuedBytes = 4194304;

    using Pair = std::pair<std::unique_ptr<InProcessMessageChannel>, std::unique_ptr<InProcessMessageChannel>>;
    static Pair makePair();

    ~InProcessMessageChannel() override;

    bool send(const Message &message) override;
    bool receive(Message &message) override;
    bool isOpen() const override;
    void setWakeup(Wakeup wakeup) override;

private:
    struct Pipe
    {
        std::mutex mutex;
        std::deque<Message> queue[2];
        std::size_t bytes[2] = {0, 0};
        bool open[2] = {true, true};
        std::shared_ptr<const Wakeup> wakeup[2];
    };

    InProcessMessageChannel(std::shared_ptr<Pipe> pipe, int side);
    void wakeOther(std::unique_lock<std::mutex> &lock);

    std::shared_ptr<Pipe> m_pipe;
    int m_side;
};

} // namespace xqj::common::transport
