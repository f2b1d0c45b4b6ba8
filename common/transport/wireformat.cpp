/*
 * Turns messages into bytes and back in two nested layers: a frame with a big-endian header, and
 * inside its payload an envelope with little-endian fields that carries source and destination.
 * For an addressed message, wrapEnvelope comes before encodeMessage; on the way back decodeMessage
 * comes first, then peekEnvelope reads the addresses or parseEnvelope also strips them. Decoding
 * answers malformed input with nullopt, whereas wrapHandshake throws on an oversized payload.
 */
#include "common/transport/wireformat.h"

#include "common/transport/transporterrors.h"

#include <cstring>
#include <stdexcept>

namespace xqj::common::transport {

namespace {

void putBe32(std::uint8_t *p, std::uint32_t v)
{
    // Fills from the last byte backwards, as each shift brings down the next higher byte:
    // 0x01020304 becomes 01 02 03 04.
    for (int i = 3; i >= 0; --i, v >>= 8)
        p[i] = std::uint8_t(v);
}

void putBe64(std::uint8_t *p, std::uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = std::uint8_t(v);
}

std::uint32_t getBe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint64_t getBe64(const std::uint8_t *p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

void putLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i, v >>= 8)
        p[i] = std::uint8_t(v);
}

void putLe64(std::uint8_t *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i, v >>= 8)
        p[i] = std::uint8_t(v);
}

std::uint32_t getLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

bool validSource(std::int64_t source)
{
    return source > 0;
}

bool validDestination(std::int64_t destination)
{
    return destination > 0 || destination == AllPeers;
}

} // namespace

void appendLe64(Bytes &out, std::uint64_t value)
{
    // The pointer is taken only after resize, which may move the buffer.
    const std::size_t at = out.size();
    out.resize(at + 8);
    putLe64(out.data() + at, value);
}

std::uint64_t readLe64(const std::uint8_t *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

Bytes encodeMessage(const Message &message)
{
    Bytes out(FrameHeaderSize + message.payload.size());
    out[0] = 'X';
    out[1] = 'Q';
    out[2] = 'M';
    out[3] = FrameVersion;
    putBe32(&out[4], message.tag);
    putBe64(&out[8], message.id);
    putBe64(&out[16], message.replyTo);
    // An empty vector may have a null data(), which memcpy must not get even for zero bytes.
    if (!message.payload.empty())
        std::memcpy(out.data() + FrameHeaderSize, message.payload.data(), message.payload.size());
    return out;
}

std::optional<Message> decodeMessage(const std::uint8_t *body, std::size_t size)
{
    // The first test keeps the unsigned subtraction from wrapping and the header reads below
    // within the body.
    if (size < FrameHeaderSize || size - FrameHeaderSize > MaxPayload)
        return std::nullopt;
    if (body[0] != 'X' || body[1] != 'Q' || body[2] != 'M' || body[3] != FrameVersion)
        return std::nullopt;
    Message m;
    m.tag = getBe32(body + 4);
    m.id = getBe64(body + 8);
    m.replyTo = getBe64(body + 16);
    m.payload.assign(body + FrameHeaderSize, body + size);
    return m;
}

Bytes wrapHandshake(const Bytes &payload)
{
    if (payload.size() > MaxHandshakePayload)
        throw std::runtime_error(errors::HandshakeTooLarge);
    Bytes out;
    out.reserve(payload.size() + 1);
    out.push_back(HandshakeMarker);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Message wrapEnvelope(Message message, std::int64_t destination, std::uint64_t source)
{
    // The payload moves behind the envelope in a new buffer; tag, id and replyTo stay as they are.
    Bytes payload(EnvelopeSize + message.payload.size());
    putLe32(&payload[0], EnvelopeMagic);
    putLe32(&payload[4], EnvelopeVersion);
    putLe64(&payload[8], source);
    putLe64(&payload[16], std::uint64_t(destination));
    if (!message.payload.empty())
        std::memcpy(payload.data() + EnvelopeSize, message.payload.data(), message.payload.size());
    message.payload = std::move(payload);
    return message;
}

std::optional<EnvelopeHeader> peekEnvelope(const Message &message)
{
    const Bytes &p = message.payload;
    if (p.size() < EnvelopeSize || getLe32(&p[0]) != EnvelopeMagic || getLe32(&p[4]) != EnvelopeVersion)
        return std::nullopt;
    // Read as signed, so an id with the top bit set turns negative and is refused below.
    const auto source = std::int64_t(readLe64(&p[8]));
    const auto destination = std::int64_t(readLe64(&p[16]));
    if (!validSource(source) || !validDestination(destination))
        return std::nullopt;
    return EnvelopeHeader{std::uint64_t(source), destination};
}

std::optional<TransportMessage> parseEnvelope(Message &&message)
{
    // Takes the message over before the check, so the caller's payload is gone even when the
    // result is nullopt.
    Message consumed = std::move(message);
    const auto header = peekEnvelope(consumed);
    if (!header)
        return std::nullopt;
    TransportMessage t;
    t.source = header->source;
    t.destination = header->destination;
    t.tag = consumed.tag;
    t.id = consumed.id;
    t.replyTo = consumed.replyTo;
    // Drops the envelope in place: the remaining bytes shift to the front and the same buffer is
    // handed on.
    consumed.payload.erase(consumed.payload.begin(), consumed.payload.begin() + EnvelopeSize);
    t.payload = std::move(consumed.payload);
    return t;
}

} // namespace xqj::common::transport
