// ZIZE block payloads are outside input: any bytes decode or fail with a result, inside the
// payload and the frames × channels area. The first two bytes give the frame count (12 bits,
// as a block header holds it) and the channel count (1 to 8); the rest is the payload. Every
// decoder variant the processor runs must agree, and whatever decodes must survive a round
// trip through the encoder.
#include "packages/zizecodec.h"
#include "packages/zizecodec_p.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace xqj::zonext::zize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int frames = int((data[0] | (data[1] << 8)) & 0xfff);
    const int channels = 1 + ((data[1] >> 4) & 7);
    // Exact sizes, so that any access outside them is the sanitizers' to see.
    const std::vector<std::uint8_t> payload(data + 2, data + size);
    const std::size_t count = std::size_t(frames) * std::size_t(channels);

    static const std::uint32_t features = detect_cpu_features();
    std::vector<std::int32_t> reference;
    int referenceResult = -1;
    for (const DecoderVariant &variant : decoderVariants()) {
        if ((features & variant.requires_) != variant.requires_)
            continue;
        std::vector<std::int32_t> values(count, 0);
        const int result = variant.decode(values.data(), frames, channels, payload.data(), int(payload.size()));
        if (result < 0 || result > InvalidPayload)
            std::abort();
        if (referenceResult < 0) {
            referenceResult = result;
            reference = std::move(values);
        } else if (result != referenceResult || values != reference) {
            std::abort();
        }
    }
    if (referenceResult != 0)
        return 0;

    std::vector<std::int32_t> work = reference;
    std::vector<std::uint8_t> encoded(count * 8 + 64);
    const int bytes = compress_audio_block(work.data(), frames, channels, MidSide, encoded.data(), int(encoded.size()));
    if (bytes < 0 || bytes % 2)
        std::abort();
    encoded.resize(std::size_t(bytes));
    std::vector<std::int32_t> again(count, 0);
    if (decompress_audio_block(again.data(), frames, channels, encoded.data(), bytes) != 0 || again != reference)
        std::abort();
    return 0;
}
