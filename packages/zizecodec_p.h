#pragma once

// The variants of the ZIZE block codec and their choice (private to packages/ and its tests).

#include "packages/zizecodec.h"

#include <cstdint>
#include <span>

namespace orv::vectormath {
class CpuIdSource;
}

namespace xqj::zonext::zize {

using DecodeFunction = int (*)(std::int32_t *, int, int, const std::uint8_t *, int);
using EncodeFunction = int (*)(std::int32_t *, int, int, int, std::uint8_t *, int);

struct DecoderVariant
{
    const char *name;
    DecodeFunction decode;
    std::uint32_t requires_; // CpuFeature bits the variant's code uses
};

int decodeBaseline(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes);
int decodeAvx(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes);
int decodeAvx2(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes);
int encodeBaseline(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                   int outCapacity);

// Every decoder variant, the baseline first.
std::span<const DecoderVariant> decoderVariants();
// The variant for a feature set.
const DecoderVariant &chooseDecoder(std::uint32_t features);
// The feature set from the source's registers.
std::uint32_t detectCpuFeatures(const orv::vectormath::CpuIdSource &source);
// The variant in use.
const char *selectedDecoderName();

} // namespace xqj::zonext::zize
