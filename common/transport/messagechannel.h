#pragma once

#include "common/transport/wireformat.h"

#include <functional>

namespace xqj::common::transport {

// Called from any thread when a channel has news for its owner: a message arrived, the
// handshake completed, or the channel failed. It must only wake the owner up.
using Wakeup = std::function<void()>;

// A channel of whole messages to one peer.
class MessageChannel
{
public:
    virtual ~MessageChannel() = default;
    // Hands one message on; false when refused (not open, too large, queue full).
    virtual bool send(const Message &message) = 0;
    // Takes the oldest received message; false when none is waiting.
    virtual bool receive(Message &message) = 0;
    virtual bool isOpen() const = 0;
    // Where to signal news; replaces an earlier one. Empty by default.
    virtual void setWakeup(Wakeup wakeup) = 0;
    // Where to signal that a message arrived while nothing else changed, in place of the
    // wake-up above; replaces an earlier one. Channels that cannot tell the two apart keep
    // using the wake-up above for everything.
    virtual void setMessageWakeup(Wakeup wakeup) { (void)wakeup; }
};

// A message channel over a pipe connection.
class LocalMessageChannel : public MessageChannel
{
public:
    // Ends the channel and its connection; queued messages are dropped.
    virtual void close() = 0;
};

class LocalMessageListener
{
public:
    virtual ~LocalMessageListener() = default;
    virtual void stop() = 0;
    // Accepting failed for good; the name was given up and a new listener may take it.
    virtual bool failed() const = 0;
};

} // namespace xqj::common::transport
