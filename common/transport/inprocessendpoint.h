#pragma once

#include "common/transport/brokerendpoint.h"

#include <memory>
#include <string>

namespace xqj::common::transport {

struct Domain;

// Peers of one process that meet in a named domain; channels are in-memory pairs. Every
// endpoint of one name shares one domain, which lives as long as an endpoint holds it. The
// claim is a compare-and-set on the domain's owner.
class InProcessEndpoint final : public BrokerEndpoint
{
public:
    explicit InProcessEndpoint(std::shared_ptr<Domain> domain);
    ~InProcessEndpoint() override;

    Lease lease() override;
    bool claim(std::uint64_t expected, std::uint64_t own) override;
    void heartbeat(std::uint64_t own) override;
    void release(std::uint64_t own) override;
    std::unique_ptr<MessageChannel> connect(std::uint64_t owner) override;
    std::vector<std::unique_ptr<MessageChannel>> takeAccepted(std::uint64_t own) override;
    void setWakeup(Wakeup wakeup) override;

    // Whether two endpoints meet in the same domain.
    bool sharesDomainWith(const InProcessEndpoint &other) const { return m_domain == other.m_domain; }

private:
    std::shared_ptr<Domain> m_domain;
    std::shared_ptr<const Wakeup> m_wakeup;
};

// The endpoint of the named domain: the living domain of that name, or a fresh one.
std::unique_ptr<InProcessEndpoint> makeInProcessEndpoint(const std::string &name);

} // namespace xqj::common::transport
