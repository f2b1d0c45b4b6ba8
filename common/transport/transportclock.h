#pragma once

#include <chrono>
#include <cstdint>

namespace xqj::common::transport {

// The steady clock in whole milliseconds: the time base of leases, deadlines and timers.
inline std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace xqj::common::transport
