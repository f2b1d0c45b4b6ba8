#pragma once

namespace affine {

// The work of one scope: started once, asked to stop, waited for.
class scoped_operation
{
public:
    virtual ~scoped_operation() = default;
    virtual void start() = 0;
    virtual void request_stop() = 0;
    // Switches the executor's dispatching off so that only pumping runs the remaining work.
    virtual void detach_executor() noexcept = 0;
    virtual void wait(bool pump) = 0;
    virtual bool done() = 0;
};

} // namespace affine
