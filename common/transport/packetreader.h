#pragma once

#include "common/transport/wireformat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xqj::common::transport {

// Splits a byte stream into packets: a 4-byte big-endian length, then that many body bytes.
// Lengths and bodies may arrive split over any number of reads, and one read may complete
// several packets and begin the next.
class PacketReader
{
public:
    enum class Status {
        Ok,
        Oversize, // a length above MaxPacketBody arrived; the reader stays failed
    };

    // Appends every body completed by these bytes to `packets`, in arrival order.
    Status feed(const std::uint8_t *data, std::size_t size, std::vector<Bytes> &packets);

    bool failed() const { return m_failed; }

private:
    std::uint8_t m_length[4] = {};
    std::size_t m_lengthHave = 0;
    Bytes m_body;
    std::size_t m_bodyWant = 0;
    bool m_inBody = false;
    bool m_failed = false;
};

} // namespace xqj::common::transport
