// The ZIZE block decoder built for the baseline (SSE2) level.
#include "packages/zizecodec_p.h"

#define ORV_ZIZE_TARGET
#include "packages/zizedecoder_impl_p.h"

namespace xqj::zonext::zize {

int decodeBaseline(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes)
{
    return decodeBlock(values, frameCount, channels, payload, payloadBytes);
}

} // namespace xqj::zonext::zize
