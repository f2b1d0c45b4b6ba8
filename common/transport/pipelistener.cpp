/*
 * Runs an accept loop on its own thread and turns each client into a factory that builds a
 * PipeTransport on the accepted handle. The constructor creates the server before the thread that
 * uses it; stop() cancels the wait, joins the thread and then drops the server. A failed accept
 * ends the loop for good, while a standard exception from the acceptance callback costs just that
 * client.
 */
#include "common/transport/pipelistener.h"

#include "common/transport/pipetransport.h"
#include "common/transport/transporterrors.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace xqj::common::transport {

namespace {

// One accepted pipe, shared by the factories handed out for it; closed with the last holder
// unless a connection took it over.
struct AcceptedPipe
{
    platform::PipeHandle handle;
};

} // namespace

PipeListener::PipeListener(std::string_view endpointId, AcceptCallback accept, FailureCallback onFailed)
    : m_accept(std::move(accept))
    , m_onFailed(std::move(onFailed))
{
    checkEndpointId(endpointId);
    platform::PipeError error = platform::PipeError::None;
    m_server = platform::PipeServer::create(endpointId, &error);
    if (!m_server)
        throw std::runtime_error(error == platform::PipeError::Folder ? errors::CannotCreatePermissions
                                                                      : errors::CannotListen);
    m_thread = std::thread([this] { run(); });
}

PipeListener::~PipeListener()
{
    stop();
}

void PipeListener::stop()
{
    // The loop may be blocked in accept(), so the signal must come before the join. Joining also
    // rules out a call from onFailed, which runs on the joined thread.
    m_cancel.signal();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_server.reset();
}

void PipeListener::run()
{
    for (;;) {
        platform::PipeHandle client;
        const auto result = m_server->accept(client, m_cancel);
        if (result == platform::PipeServer::Accept::Cancelled)
            return;
        if (result == platform::PipeServer::Accept::Failed) {
            spdlog::warn("Local IPC listener stopped accepting clients");
            {
                std::lock_guard lock(m_mutex);
                m_server.reset();
            }
            // Set after the server is gone, so whoever sees failed() return true finds the name
            // already given up.
            m_failed = true;
            if (m_onFailed)
                m_onFailed();
            return;
        }
        auto accepted = std::make_shared<AcceptedPipe>();
        accepted->handle = std::move(client);
        // std::function needs a copyable target, hence the shared holder instead of a captured
        // handle.
        ConnectionFactory factory = [accepted](Callbacks callbacks) -> std::unique_ptr<LocalConnection> {
            return std::make_unique<PipeTransport>(std::move(accepted->handle), std::move(callbacks));
        };
        if (m_accept) {
            try {
                m_accept(std::move(factory));
            } catch (const std::exception &e) {
                spdlog::warn("Local IPC client not taken: {}", e.what());
            }
        }
    }
}

} // namespace xqj::common::transport
