// The ZIZE block decoder built for the AVX2 level.
#include "packages/zizecodec_p.h"

#define ORV_ZIZE_TARGET __attribute__((target("avx2,bmi,bmi2")))
#include "packages/zizedecoder_impl_p.h"

namespace xqj::zonext::zize {

ORV_ZIZE_TARGET int decodeAvx2(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload,
                               int payloadBytes)
{
    return decodeBlock(values, frameCount, channels, payload, payloadBytes);
}

} // namespace xqj::zonext::zize
