/*
 * Sends block coding calls through atomic function pointers to the variant that suits the
 * processor. The pointers start at trampolines that make the choice and then repeat the call, so a
 * call from an earlier static initializer works too. The choice reads CPUID and XGETBV into
 * feature bits and matches them against the decoder table. Detection takes its registers from a
 * source object, so it can run on made-up processors.
 */
#include "packages/zizecodec.h"
#include "packages/zizecodec_p.h"

#include "vectormath/cpudetection.h"

#include <atomic>

namespace xqj::zonext::zize {

namespace {

constexpr std::uint32_t bit(int n)
{
    return std::uint32_t(1) << n;
}

// True only when all the given bits are set, which lets one call test a combined requirement.
constexpr bool has(std::uint32_t value, std::uint32_t bits)
{
    return (value & bits) == bits;
}

// Ordered from least to most demanding, since chooseDecoder searches from the end. The first entry
// is the fallback, so it must run on every supported processor.
const DecoderVariant kDecoders[] = {
    {"baseline", &decodeBaseline, CpuSSE2},
    {"AVX", &decodeAvx, CpuAVX},
    {"AVX2", &decodeAvx2, CpuAVX2 | CpuBMI1 | CpuBMI2},
};

int selectThenDecode(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes);
int selectThenEncode(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                     int outCapacity);

// Written by select_audio_block_codecs; until then the first call selects.
std::atomic<DecodeFunction> g_decode{&selectThenDecode};
std::atomic<EncodeFunction> g_encode{&selectThenEncode};
std::atomic<const char *> g_decoderName{nullptr};

// The selection must come before the load: it replaces this function in g_decode, and without that
// the call would come back here endlessly.
int selectThenDecode(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload, int payloadBytes)
{
    select_audio_block_codecs();
    return g_decode.load(std::memory_order_relaxed)(values, frameCount, channels, payload, payloadBytes);
}

int selectThenEncode(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                     int outCapacity)
{
    select_audio_block_codecs();
    return g_encode.load(std::memory_order_relaxed)(values, frameCount, channels, stereoMode, out, outCapacity);
}

} // namespace

std::span<const DecoderVariant> decoderVariants()
{
    return kDecoders;
}

const DecoderVariant &chooseDecoder(std::uint32_t features)
{
    // The widest variant whose instructions the processor has.
    for (int i = int(std::size(kDecoders)) - 1; i > 0; --i) {
        // A partial match is not enough: with AVX and AVX2 but no BMI2 the AVX2 entry is passed
        // over and "AVX" is chosen. Index 0 is returned without a test.
        if (has(features, kDecoders[i].requires_))
            return kDecoders[i];
    }
    return kDecoders[0];
}

std::uint32_t detectCpuFeatures(const orv::vectormath::CpuIdSource &source)
{
    const std::uint32_t maxLeaf = source.cpuid(0, 0).eax;
    if (maxLeaf < 1)
        return 0;
    const auto leaf1 = source.cpuid(1, 0);
    // A leaf above the reported maximum returns unrelated data, so it is replaced by zero
    // registers, which report its features as absent.
    const orv::vectormath::CpuIdRegisters leaf7 = maxLeaf >= 7 ? source.cpuid(7, 0) : orv::vectormath::CpuIdRegisters{};
    const std::uint32_t maxExtended = source.cpuid(0x80000000u, 0).eax;
    const orv::vectormath::CpuIdRegisters extended1 = maxExtended >= 0x80000001u ? source.cpuid(0x80000001u, 0)
                                                                                 : orv::vectormath::CpuIdRegisters{};

    std::uint32_t features = 0;
    auto report = [&features](bool present, std::uint32_t feature) {
        if (present)
            features |= feature;
    };
    report(has(leaf1.edx, bit(26)), CpuSSE2);
    report(has(leaf1.ecx, bit(0)), CpuSSE3);
    report(has(leaf1.ecx, bit(9)), CpuSSSE3);
    report(has(leaf1.ecx, bit(19)), CpuSSE41);
    report(has(leaf1.ecx, bit(20)), CpuSSE42);
    report(has(leaf1.ecx, bit(23)), CpuPOPCNT);
    report(has(extended1.ecx, bit(5)), CpuLZCNT);

    // XGETBV only once the processor says the operating system enabled it (OSXSAVE).
    if (!has(leaf1.ecx, bit(27) | bit(28)))
        return features;
    const std::uint64_t xcr0 = source.xgetbv(0);
    // Bits 1 and 2 of XCR0 say that the operating system saves the XMM and YMM registers. Without
    // both, the AVX family stays unreported even if the processor has it, and so do BMI1 and BMI2.
    if ((xcr0 & 0x6) != 0x6)
        return features;
    // Bit 28 of leaf 1, tested above, is the AVX bit, so nothing more needs checking here.
    features |= CpuAVX;
    report(has(leaf1.ecx, bit(29)), CpuF16C);
    report(has(leaf1.ecx, bit(12)), CpuFMA);
    report(has(leaf7.ebx, bit(3)), CpuBMI1);
    report(has(leaf7.ebx, bit(5)), CpuAVX2);
    report(has(leaf7.ebx, bit(8)), CpuBMI2);
    // AVX-512 also needs its mask and ZMM state saved, which bits 5 to 7 of XCR0 tell.
    report(has(leaf7.ebx, bit(16)) && (xcr0 & 0xe0) == 0xe0, CpuAVX512F);
    return features;
}

const char *selectedDecoderName()
{
    if (!g_decoderName.load(std::memory_order_acquire))
        select_audio_block_codecs();
    return g_decoderName.load(std::memory_order_acquire);
}

int decompress_audio_block(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload,
                           int payloadBytes)
{
    return g_decode.load(std::memory_order_relaxed)(values, frameCount, channels, payload, payloadBytes);
}

int compress_audio_block(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                         int outCapacity)
{
    return g_encode.load(std::memory_order_relaxed)(values, frameCount, channels, stereoMode, out, outCapacity);
}

void select_audio_block_codecs()
{
    // Every caller computes the same choice, so concurrent first calls store the same values.
    const DecoderVariant &decoder = chooseDecoder(detect_cpu_features());
    // Relaxed order is enough for the two function pointers: they lead to code, and no other data
    // is published through them.
    g_decoderName.store(decoder.name, std::memory_order_release);
    g_decode.store(decoder.decode, std::memory_order_relaxed);
    // One encoder serves every level: only the package tools encode.
    g_encode.store(&encodeBaseline, std::memory_order_relaxed);
}

std::uint32_t detect_cpu_features()
{
    return detectCpuFeatures(orv::vectormath::hardwareCpuIdSource());
}

namespace {
// The choice is made while the program starts, before any thread reads a ZIZE file.
[[maybe_unused]] const bool g_selectedAtStart = (select_audio_block_codecs(), true);
} // namespace

} // namespace xqj::zonext::zize
