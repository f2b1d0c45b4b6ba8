// Bytes from a peer are outside input: any stream gives packets, messages or a clean refusal,
// and whatever peers send, the broker hub closes the offender and keeps going.
// The input is a byte stream of packets; the last byte of each packet body picks which of
// three clients sends it to the hub.
#include "common/transport/brokerhub.h"
#include "common/transport/inprocessmessagechannel.h"
#include "common/transport/packetreader.h"
#include "common/transport/wireformat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace xqj::common::transport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BrokerHub hub(8192 - 32);
    std::unique_ptr<InProcessMessageChannel> clients[3];
    for (auto &client : clients) {
        auto pair = InProcessMessageChannel::makePair();
        hub.add(std::move(pair.second), 0);
        client = std::move(pair.first);
    }

    PacketReader reader;
    std::vector<Bytes> packets;
    // Fed in uneven pieces, as reads would deliver them.
    std::size_t at = 0;
    for (std::size_t piece = 1; at < size; piece = piece % 7 + 1) {
        const std::size_t n = std::min(piece, size - at);
        if (reader.feed(data + at, n, packets) != PacketReader::Status::Ok)
            break;
        at += n;
    }

    std::int64_t now = 0;
    for (const Bytes &packet : packets) {
        std::optional<Message> message = decodeMessage(packet);
        if (!message)
            continue;
        (void)peekEnvelope(*message);
        const std::size_t who = packet.empty() ? 0 : packet.back() % 3;
        if (clients[who])
            clients[who]->send(*message);
        hub.pump(now);
        now += 1000;
        Message out;
        for (auto &client : clients) {
            while (client && client->receive(out)) {
                if (!parseEnvelope(std::move(out)))
                    __builtin_trap(); // the hub only ever sends valid envelopes
            }
        }
    }
    hub.pump(now + BrokerHub::HelloDeadlineMs);
    return 0;
}
