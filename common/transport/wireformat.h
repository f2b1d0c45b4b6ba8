#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The bytes that cross between a transport peer and its broker: message frames, handshake
// packets and the routing envelope. Frame headers are big-endian; the envelope and the
// broker's control payloads are little-endian.
namespace xqj::common::transport {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t MaxPayload = 1048576;
inline constexpr std::size_t FrameHeaderSize = 24;
inline constexpr std::size_t MaxPacketBody = FrameHeaderSize + MaxPayload; // 1048600
inline constexpr std::size_t MaxHandshakePayload = 1024;
inline constexpr std::size_t MaxHandshakePacket = MaxHandshakePayload + 1;
inline constexpr std::size_t EnvelopeSize = 24;
inline constexpr std::uint32_t EnvelopeVersion = 2;
inline constexpr std::uint8_t FrameVersion = 1;
inline constexpr std::uint8_t HandshakeMarker = 0x00;

// Peer ids: the broker itself, no peer, and the destination "every other registered peer".
inline constexpr std::uint64_t BrokerPeerId = 1;
inline constexpr std::uint64_t NoPeer = 0;
inline constexpr std::int64_t AllPeers = -1;

// Four ASCII letters packed big-endian, the first in the most significant byte.
constexpr std::uint32_t makeTag(const char (&letters)[5])
{
    return std::uint32_t(std::uint8_t(letters[0])) << 24 | std::uint32_t(std::uint8_t(letters[1])) << 16
        | std::uint32_t(std::uint8_t(letters[2])) << 8 | std::uint32_t(std::uint8_t(letters[3]));
}

inline constexpr std::uint32_t EnvelopeMagic = makeTag("XQTE");

// Tags of the broker's control messages.
enum BrokerTag : std::uint32_t {
    Hello = 1,
    Announce = 2,
    ListPeers = 3,
    PeersChanged = 4,
    BrokerError = 5,
};

inline constexpr std::size_t MaxDescription = 128;
inline constexpr std::size_t ListPeersRequestSize = 16;

// One message as a frame carries it.
struct Message
{
    std::uint32_t tag = 0;
    std::uint64_t id = 0;      // 0 = none
    std::uint64_t replyTo = 0; // 0 = not a reply
    Bytes payload;

    bool operator==(const Message &) const = default;
};

// A routed message: the envelope's addresses and the inner payload.
struct TransportMessage
{
    std::uint64_t source = 0;
    std::int64_t destination = 0; // AllPeers for a broadcast
    std::uint32_t tag = 0;
    std::uint64_t id = 0;
    std::uint64_t replyTo = 0;
    Bytes payload;

    bool operator==(const TransportMessage &) const = default;
};

// The frame of a message: header and payload. The payload size is not checked here.
Bytes encodeMessage(const Message &message);

// None when the body is no valid frame (short, oversized payload, wrong magic or version).
std::optional<Message> decodeMessage(const std::uint8_t *body, std::size_t size);
inline std::optional<Message> decodeMessage(const Bytes &body)
{
    return decodeMessage(body.data(), body.size());
}

// A handshake packet body: 0x00 followed by the payload. Throws std::runtime_error when the
// payload is longer than MaxHandshakePayload.
Bytes wrapHandshake(const Bytes &payload);

// The message with its payload behind a routing envelope; tag, id and replyTo unchanged.
Message wrapEnvelope(Message message, std::int64_t destination, std::uint64_t source);

// The routed message, or none when the payload carries no valid envelope (short, wrong magic
// or version, source not above 0, destination neither above 0 nor AllPeers).
std::optional<TransportMessage> parseEnvelope(Message &&message);

// The 24-byte envelope header alone, for callers that only need to look at the addresses.
struct EnvelopeHeader
{
    std::uint64_t source = 0;
    std::int64_t destination = 0;
};
std::optional<EnvelopeHeader> peekEnvelope(const Message &message);

// Little-endian helpers for control payloads.
void appendLe64(Bytes &out, std::uint64_t value);
std::uint64_t readLe64(const std::uint8_t *p);

} // namespace xqj::common::transport
