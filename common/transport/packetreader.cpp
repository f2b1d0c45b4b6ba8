/*
 * Rebuilds packets from raw reads as a small state machine: feed() gathers the length, then the
 * body, and keeps what is unfinished in members for the next call.
 */
#include "common/transport/packetreader.h"

#include <algorithm>

namespace xqj::common::transport {

PacketReader::Status PacketReader::feed(const std::uint8_t *data, std::size_t size, std::vector<Bytes> &packets)
{
    if (m_failed)
        return Status::Oversize;
    while (size > 0) {
        if (!m_inBody) {
            // With 3 length bytes held and 10 arriving, take is 1 and the other 9 go on to the
            // body.
            const std::size_t take = std::min(size, sizeof(m_length) - m_lengthHave);
            std::copy_n(data, take, m_length + m_lengthHave);
            m_lengthHave += take;
            data += take;
            size -= take;
            if (m_lengthHave < sizeof(m_length))
                break;
            m_lengthHave = 0;
            // Bytes 00 00 01 2C make 300.
            m_bodyWant = std::size_t(m_length[0]) << 24 | std::size_t(m_length[1]) << 16 | std::size_t(m_length[2]) << 8
                | m_length[3];
            // Checked before reserve(), so a received length cannot request more than
            // MaxPacketBody; packets completed earlier in this call stay in the list.
            if (m_bodyWant > MaxPacketBody) {
                m_failed = true;
                return Status::Oversize;
            }
            m_body.clear();
            m_body.reserve(m_bodyWant);
            m_inBody = true;
        }
        // An empty body completes right here, with its length.
        const std::size_t take = std::min(size, m_bodyWant - m_body.size());
        m_body.insert(m_body.end(), data, data + take);
        data += take;
        size -= take;
        if (m_body.size() == m_bodyWant) {
            packets.push_back(std::move(m_body));
            m_body = Bytes();
            m_inBody = false;
        }
    }
    return Status::Ok;
}

} // namespace xqj::common::transport
