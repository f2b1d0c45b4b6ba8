#pragma once

// The ZIZE block decoder, compiled once per instruction-set level. The including file defines
// ORV_ZIZE_TARGET (a target attribute, or nothing) and ORV_ZIZE_DECODER (the function's
// name). Everything here has internal linkage, so each variant file gets its own copy built
// for its own level and nothing wider leaks into shared code.

#include "packages/zizecodec.h"

#include <cstdint>
#include <cstring>

namespace xqj::zonext::zize {
namespace {

// Bit reader, least significant bit first. buf holds avail unconsumed bits; bits above them
// are either zero or the correct next bits of the stream (the word-wise refill loads ahead).
// Past the end of the payload the reader feeds zero bytes and counts them, so unary runs end
// and every field costs at least one bit: work stays bounded, and the count tells afterwards
// whether a consumed bit lay beyond the payload.
struct BitReader
{
    const std::uint8_t *next;
    const std::uint8_t *end;
    std::uint64_t buf = 0;
    unsigned avail = 0;
    unsigned missingBytes = 0;
};

ORV_ZIZE_TARGET inline void refillSlow(BitReader &b)
{
    while (b.avail < 56) {
        if (b.next < b.end)
            b.buf |= std::uint64_t(*b.next++) << b.avail;
        else
            ++b.missingBytes;
        b.avail += 8;
    }
}

// Afterwards at least 56 bits are available.
ORV_ZIZE_TARGET inline void refill(BitReader &b)
{
    if (b.end - b.next >= 8) {
        std::uint64_t word;
        std::memcpy(&word, b.next, 8); // little-endian: byte 0 lands in the low bits
        b.buf |= word << b.avail;
        b.next += (63 - b.avail) >> 3;
        b.avail |= 56;
    } else {
        refillSlow(b);
    }
}

ORV_ZIZE_TARGET inline bool overrun(const BitReader &b)
{
    return std::uint64_t(b.missingBytes) * 8 > b.avail;
}

ORV_ZIZE_TARGET inline void consume(BitReader &b, unsigned n)
{
    // n ≤ avail ≤ 63
    b.buf >>= n;
    b.avail -= n;
}

// n ≤ 32 bits.
ORV_ZIZE_TARGET inline std::uint32_t readBits(BitReader &b, unsigned n)
{
    refill(b);
    const std::uint32_t v = std::uint32_t(b.buf & ((std::uint64_t(1) << n) - 1));
    consume(b, n);
    return v;
}

// Ones before the next zero bit, which is consumed too. Counts modulo 2^32 (the quotient is
// used modulo 2^32); a run can never go past the payload's end because zeros are fed there.
ORV_ZIZE_TARGET inline std::uint32_t readUnary(BitReader &b)
{
    std::uint32_t q = 0;
    for (;;) {
        refill(b);
        const unsigned run = unsigned(__builtin_ctzll(~b.buf | (std::uint64_t(1) << 63)));
        if (run < b.avail) {
            consume(b, run + 1);
            return q + run;
        }
        q += b.avail;
        b.buf = 0; // every available bit was a one; the bits above were loaded ahead and come again
        b.avail = 0;
    }
}

// The running state of one channel's predictor, carried across its residual sections.
struct Channel
{
    std::uint32_t *values; // the block's values (null when it has no frames)
    int index;             // the channel
    int stride;            // channels
    unsigned shift;
    std::uint32_t acc[6] = {};
    std::uint32_t previous = 0;
};

// One residual through the predictor of order Order into its place (wrapping arithmetic).
template<int Order>
ORV_ZIZE_TARGET inline void emit(Channel &c, std::uint32_t r, std::uint32_t *at)
{
    std::uint32_t v;
    if constexpr (Order == -1) {
        v = r - c.previous;
        c.previous = r;
    } else if constexpr (Order == 0) {
        v = r;
    } else {
        c.acc[0] += r;
        if constexpr (Order >= 2)
            c.acc[1] += c.acc[0];
        if constexpr (Order >= 3)
            c.acc[2] += c.acc[1];
        if constexpr (Order >= 4)
            c.acc[3] += c.acc[2];
        if constexpr (Order >= 5)
            c.acc[4] += c.acc[3];
        if constexpr (Order >= 6)
            c.acc[5] += c.acc[4];
        v = c.acc[Order - 1];
    }
    *at = v << c.shift;
}

// Residuals [first, first + n) of a channel; false when the payload ended before them.
template<int Order>
ORV_ZIZE_TARGET bool decodeSection(BitReader &b, Channel &c, int first, int n)
{
    const unsigned code = readBits(b, 5);
    if (n == 0)
        return !overrun(b);
    std::uint32_t *at = c.values + std::ptrdiff_t(first) * c.stride + c.index;
    const std::ptrdiff_t stride = c.stride;
    if (code == 0) {
        for (int i = 0; i < n; ++i, at += stride)
            emit<Order>(c, 0, at);
        return !overrun(b);
    }
    const unsigned k = code - 1; // 0 to 30
    const std::uint64_t mask = (std::uint64_t(1) << k) - 1;
    for (int i = 0; i < n; ++i, at += stride) {
        refill(b);
        const unsigned q = unsigned(__builtin_ctzll(~b.buf | (std::uint64_t(1) << 63)));
        std::uint32_t u;
        if (q + k < b.avail) {
            u = (std::uint32_t(q) << k) | std::uint32_t((b.buf >> (q + 1)) & mask);
            consume(b, q + 1 + k);
        } else {
            const std::uint32_t quotient = readUnary(b);
            u = (quotient << k) | readBits(b, k);
        }
        emit<Order>(c, (u >> 1) ^ (0u - (u & 1)), at);
    }
    return !overrun(b);
}

template<int Order>
ORV_ZIZE_TARGET bool decodeChannelOrder(BitReader &b, Channel &c, int frameCount)
{
    constexpr int head = Order < 0 ? -Order : Order;
    if (Order != 0 && head < frameCount)
        return decodeSection<Order>(b, c, 0, head) && decodeSection<Order>(b, c, head, frameCount - head);
    return decodeSection<Order>(b, c, 0, frameCount);
}

ORV_ZIZE_TARGET int decodeChannel(BitReader &b, std::uint32_t *values, int index, int stride, int frameCount)
{
    const int order = int(readBits(b, 3)) - 1;
    const std::uint32_t shift = readUnary(b);
    if (overrun(b))
        return PayloadTooShort;
    if (shift >= 32)
        return InvalidPayload;
    Channel c{values, index, stride, shift};
    bool ok = false;
    switch (order) {
    case -1: ok = decodeChannelOrder<-1>(b, c, frameCount); break;
    case 0: ok = decodeChannelOrder<0>(b, c, frameCount); break;
    case 1: ok = decodeChannelOrder<1>(b, c, frameCount); break;
    case 2: ok = decodeChannelOrder<2>(b, c, frameCount); break;
    case 3: ok = decodeChannelOrder<3>(b, c, frameCount); break;
    case 4: ok = decodeChannelOrder<4>(b, c, frameCount); break;
    case 5: ok = decodeChannelOrder<5>(b, c, frameCount); break;
    default: ok = decodeChannelOrder<6>(b, c, frameCount); break;
    }
    return ok ? 0 : PayloadTooShort;
}

ORV_ZIZE_TARGET int decodeBlock(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload,
                                int payloadBytes)
{
    if (frameCount < 0 || channels < 1 || (!values && frameCount > 0) || (!payload && payloadBytes > 0))
        return InvalidArguments;
    BitReader b{payload, payload + (payloadBytes > 0 ? payloadBytes : 0)};
    const int mode = int(readBits(b, 2));
    if (overrun(b))
        return PayloadTooShort;
    if ((mode == IdenticalPair || mode == MidSide) && channels != 2)
        return InvalidPayload;
    auto *out = reinterpret_cast<std::uint32_t *>(values);
    const int coded = mode == IdenticalPair ? 1 : channels;
    for (int c = 0; c < coded; ++c) {
        if (const int error = decodeChannel(b, out, c, channels, frameCount))
            return error;
    }
    if (mode == MidSide) {
        for (int i = 0; i < frameCount; ++i) {
            const std::uint32_t s = out[2 * i];
            const std::uint32_t m = out[2 * i + 1];
            const std::uint32_t half = std::uint32_t(std::int32_t(s) >> 1);
            const std::uint32_t r = m - half;
            out[2 * i] = s + r;
            out[2 * i + 1] = r;
        }
    } else if (mode == IdenticalPair) {
        for (int i = 0; i < frameCount; ++i)
            out[2 * i + 1] = out[2 * i];
    }
    return 0;
}

} // namespace
} // namespace xqj::zonext::zize
