/*
 * Gives codec tests their inputs and checks around the decoders. Payload assembles a bit stream by
 * hand, while makeSignal and encode produce one through the real encoder. runnableDecoders picks
 * the variants this machine can execute, and decode runs one of them on a payload with a guard
 * area behind the output. Failures inside decode and encode end the test program through qFatal,
 * so callers get no error to handle. FakeCpu stands apart: it answers CPU identification queries
 * from plain fields.
 */
#pragma once

// Payloads written field by field, signals to encode, the decoder variants this processor runs
// and a processor of chosen features.

#include "packages/zizecodec.h"
#include "packages/zizecodec_p.h"
#include "vectormath/cpudetection.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace xqj::zonext::zize;
using Values = std::vector<std::int32_t>;
using Bytes = std::vector<std::uint8_t>;

// Lets these vectors travel through QVariant, as QTest data columns do; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Bytes)

namespace {

// A payload written field by field, least significant bit first, padded as the format pads.
class Payload
{
public:
    // Bits of value above width are dropped; width may be 0 to 32.
    Payload &field(std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bit((value >> i) & 1);
        return *this;
    }
    Payload &unary(int ones)
    {
        for (int i = 0; i < ones; ++i)
            bit(1);
        bit(0);
        return *this;
    }
    // A residual with Rice parameter k, given as its zig-zag code u.
    Payload &rice(std::uint32_t u, int k) { return unary(int(u >> k)).field(u, k); }
    // Pads a copy, so the payload can be extended afterwards. After field(5, 3) the bits are 101,
    // five 1 bits make the byte 0xfd, and 0xff follows to reach an even length. An empty payload
    // stays empty.
    Bytes bytes() const
    {
        Payload padded = *this;
        while (padded.m_bits % 8)
            padded.bit(1);
        if (padded.m_bytes.size() % 2)
            padded.m_bytes.push_back(0xff);
        return padded.m_bytes;
    }

private:
    void bit(int b)
    {
        // A new byte starts at every eighth bit, which also keeps back() valid for the first one.
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= std::uint8_t(b << (m_bits % 8));
        ++m_bits;
    }
    Bytes m_bytes;
    int m_bits = 0;
};

const std::int32_t kSentinel = 0x5a5a5a5a;

// The decoders this processor can run.
std::vector<DecoderVariant> runnableDecoders()
{
    std::vector<DecoderVariant> runnable;
    const std::uint32_t features = detect_cpu_features();
    for (const DecoderVariant &variant : decoderVariants()) {
        // All required bits must be present; a variant that requires none is accepted everywhere.
        if ((features & variant.requires_) == variant.requires_)
            runnable.push_back(variant);
    }
    return runnable;
}

struct Decoded
{
    int result = -1;
    Values values;
};

// Decodes into an area of exactly frames × channels values followed by a guard, which must
// stay untouched.
Decoded decode(DecodeFunction fn, const Bytes &payload, int frames, int channels)
{
    const std::size_t n = std::size_t(frames) * std::size_t(channels);
    Values area(n + 64, kSentinel);
    Decoded d;
    d.result = fn(area.data(), frames, channels, payload.data(), int(payload.size()));
    // Checked whatever the decoder returned, so a refused payload must not touch the guard either.
    for (std::size_t i = n; i < area.size(); ++i) {
        if (area[i] != kSentinel)
            qFatal("decoder wrote past the frames × channels area");
    }
    // Positions the decoder did not write still hold kSentinel in the returned values.
    area.resize(n);
    d.values = std::move(area);
    return d;
}

Bytes encode(Values values, int channels, int stereoMode = MidSide)
{
    // Zero channels give zero frames instead of a division by zero.
    const int frames = channels ? int(values.size()) / channels : 0;
    // Twice the raw size of four bytes per value; the 64 extra bytes leave room even for an empty
    // block.
    Bytes out(values.size() * 8 + 64);
    const int size = compress_audio_block(values.data(), frames, channels, stereoMode, out.data(), int(out.size()));
    if (size < 0)
        qFatal("encoder refused a block");
    out.resize(std::size_t(size));
    return out;
}

enum class Signal { Walk, Noise, Constant, Extremes, Shifted, Sine, Pair };

// frames × channels values of the given kind within `bits` bits.
Values makeSignal(Signal kind, int frames, int channels, int bits, std::mt19937 &rng)
{
    Values v(std::size_t(frames) * std::size_t(channels));
    // Computed in 64 bits so that 32 works too; 16 bits give -32768 to 32767.
    const std::int64_t top = (std::int64_t(1) << (bits - 1)) - 1;
    const std::int64_t bottom = -top - 1;
    std::uniform_int_distribution<std::int64_t> any(bottom, top);
    std::uniform_int_distribution<int> step(-64, 64);
    for (int c = 0; c < channels; ++c) {
        std::int64_t walk = any(rng) / 2;
        const double phase = double(c);
        for (int i = 0; i < frames; ++i) {
            std::int64_t x = 0;
            switch (kind) {
            case Signal::Walk:
                walk = std::clamp<std::int64_t>(walk + step(rng), bottom, top);
                x = walk;
                break;
            case Signal::Noise: x = any(rng); break;
            case Signal::Constant: x = top / 3; break;
            // Ignores bits and uses the full 32-bit range; each channel runs one step ahead of the
            // previous.
            case Signal::Extremes: x = (i + c) % 3 == 0 ? INT32_MIN : ((i + c) % 3 == 1 ? INT32_MAX : 0); break;
            // Clears the low six bits: 100 becomes 64 and -1 becomes -64.
            case Signal::Shifted: x = (any(rng) >> 6) * 64; break;
            case Signal::Sine: x = std::int64_t(double(top) * 0.8 * std::sin(0.01 * i + phase)); break;
            // Later channels copy channel 0 of the same frame, which the outer channel loop has
            // already filled.
            case Signal::Pair: x = c == 0 ? any(rng) : v[std::size_t(i) * std::size_t(channels)]; break;
            }
            v[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = std::int32_t(x);
        }
    }
    return v;
}

// A fake processor: leaf 1, leaf 7, the extended leaf and XCR0 as given.
class FakeCpu : public orv::vectormath::CpuIdSource
{
public:
    std::uint32_t maxLeaf = 7, ecx1 = 0, edx1 = 0, ebx7 = 0, ecxExt = 0;
    std::uint64_t xcr0 = 0;
    // Mutable because xgetbv is const; shows whether the register was read at all.
    mutable bool xgetbvRead = false;

    orv::vectormath::CpuIdRegisters cpuid(std::uint32_t leaf, std::uint32_t) const override
    {
        orv::vectormath::CpuIdRegisters r;
        if (leaf == 0)
            r.eax = maxLeaf;
        else if (leaf == 1)
            r = {0, 0, ecx1, edx1};
        else if (leaf == 7)
            r.ebx = ebx7;
        else if (leaf == 0x80000000u)
            r.eax = 0x80000001u;
        else if (leaf == 0x80000001u)
            r.ecx = ecxExt;
        return r;
    }
    std::uint64_t xgetbv(std::uint32_t) const override
    {
        xgetbvRead = true;
        return xcr0;
    }
};

constexpr std::uint32_t bit(int n)
{
    return std::uint32_t(1) << n;
}

} // namespace
