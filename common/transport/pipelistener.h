#pragma once

#include "common/transport/localconnection.h"
#include "platform/localpipe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace xqj::common::transport {

// The server side of a named pipe: owns the name and accepts clients one by one on a thread
// of its own, handing each to the acceptance callback as a factory of its connection. A client
// whose factory is never called is disconnected when the factory goes.
//
// When accepting fails for good, the listener gives the name up at once (so a new listener can
// take it), reports the failure through `onFailed` and accepts no more clients.
class PipeListener final : public LocalConnectionListener
{
public:
    using FailureCallback = std::function<void()>;

    // Throws the endpoint id error, "Could not create IPC permissions" when there is no private
    // folder for pipes, and "Could not create local IPC listener" when the name is taken by a
    // live listener or cannot be created.
    PipeListener(std::string_view endpointId, AcceptCallback accept, FailureCallback onFailed = {});
    ~PipeListener() override;

    PipeListener(const PipeListener &) = delete;
    PipeListener &operator=(const PipeListener &) = delete;

    // Ends the accept loop and gives the name up. Not to be called from the acceptance callback.
    void stop() override;

    // The accept loop ended by an error.
    bool failed() const { return m_failed.load(); }

private:
    void run();

    AcceptCallback m_accept;
    FailureCallback m_onFailed;
    platform::PipeCancel m_cancel;
    std::mutex m_mutex;
    std::unique_ptr<platform::PipeServer> m_server;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

} // namespace xqj::common::transport
