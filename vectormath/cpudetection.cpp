#include "vectormath/cpudetection.h"

#include "vectormath/klib_avx.h"
#include "vectormath/klib_fma3.h"
#include "vectormath/klib_sse2.h"
#include "vectormath/klib_ssse3.h"

#include <atomic>
#include <cpuid.h>

namespace orv::vectormath {

namespace {

class HardwareCpuIdSource final : public CpuIdSource
{
public:
    CpuIdRegisters cpuid(std::uint32_t leaf, std::uint32_t subLeaf) const override
    {
        CpuIdRegisters r;
        __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    std::uint64_t xgetbv(std::uint32_t index) const override
    {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        // Inline assembly: the intrinsic would need the xsave target on this function.
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
        return (std::uint64_t(hi) << 32) | lo;
    }
};

const HardwareCpuIdSource g_hardware;
std::atomic<const CpuIdSource *> g_source{&g_hardware};
std::atomic<int> g_cachedLevel{-1};

constexpr bool allSet(std::uint32_t value, std::uint32_t bits)
{
    return (value & bits) == bits;
}

constexpr std::uint32_t bit(int n)
{
    return std::uint32_t(1) << n;
}

} // namespace

const CpuIdSource &hardwareCpuIdSource()
{
    return g_hardware;
}

KLib::CpuType detectCpuType(const CpuIdSource &source)
{
    const std::uint32_t maxLeaf = source.cpuid(0, 0).eax;
    if (maxLeaf < 1)
        return KLib::CpuType_386;
    const CpuIdRegisters leaf1 = source.cpuid(1, 0);
    const std::uint32_t ecx = leaf1.ecx;
    const std::uint32_t edx = leaf1.edx;

    // FPU, MMX, CMOV, FXSR, SSE
    if (!allSet(edx, bit(0) | bit(23) | bit(15) | bit(24) | bit(25)))
        return KLib::CpuType_386;
    if (!allSet(edx, bit(26)))
        return KLib::CpuType_SSE;
    if (!allSet(ecx, bit(0)))
        return KLib::CpuType_SSE2;
    if (!allSet(ecx, bit(9)))
        return KLib::CpuType_SSE3;
    if (!allSet(ecx, bit(19)))
        return KLib::CpuType_SSSE3;
    if (!allSet(ecx, bit(23) | bit(20)))
        return KLib::CpuType_SSE41;
    // OSXSAVE first: XGETBV faults unless the operating system enabled it.
    if (!allSet(ecx, bit(27)))
        return KLib::CpuType_SSE42;
    if ((source.xgetbv(0) & 0x6) != 0x6)
        return KLib::CpuType_SSE42;
    if (!allSet(ecx, bit(28)))
        return KLib::CpuType_SSE42;
    // Leaves beyond the reported maximum return unrelated data on some processors.
    if (maxLeaf < 7 || !allSet(source.cpuid(7, 0).ebx, bit(5)))
        return KLib::CpuType_AVX;
    if (maxLeaf < 0x0d || !allSet(source.cpuid(0x0d, 0).eax, bit(5) | bit(6)))
        return KLib::CpuType_AVX2;
    return KLib::CpuType_AVX512;
}

bool reportsFma(const CpuIdSource &source)
{
    if (source.cpuid(0, 0).eax < 1)
        return false;
    return allSet(source.cpuid(1, 0).ecx, bit(12));
}

KLib::CpuType cachedCpuType()
{
    // Detection always yields the same value, so concurrent first callers may each store it.
    int level = g_cachedLevel.load(std::memory_order_acquire);
    if (level < 0) {
        level = detectCpuType(currentCpuIdSource());
        g_cachedLevel.store(level, std::memory_order_release);
    }
    return static_cast<KLib::CpuType>(level);
}

const CpuIdSource &currentCpuIdSource()
{
    return *g_source.load(std::memory_order_acquire);
}

void setCpuIdSourceForTesting(const CpuIdSource *source)
{
    g_source.store(source ? source : &g_hardware, std::memory_order_release);
    g_cachedLevel.store(-1, std::memory_order_release);
}

KLib *createForLevel(KLib::CpuType level, int maxCpuType, bool fma)
{
    // At level 8 and above a processor with FMA gets KLib_FMA3 (256-bit AVX with fused
    // multiply-adds); KLib_AVX2 is never chosen here. One with AVX2 but without FMA stays with
    // KLib_AVX: KLib_AVX2 would inherit KLib_FMA3's fused multiply-adds.
    if (level >= KLib::CpuType_AVX2 && maxCpuType >= KLib::CpuType_AVX2 && fma)
        return new KLib_FMA3;
    if (level >= KLib::CpuType_AVX && maxCpuType >= KLib::CpuType_AVX)
        return new KLib_AVX;
    if (level >= KLib::CpuType_SSSE3 && maxCpuType >= KLib::CpuType_SSSE3)
        return new KLib_SSSE3;
    if (level >= KLib::CpuType_SSE2 && maxCpuType >= KLib::CpuType_SSE2)
        return new KLib_SSE2;
    return new KLib;
}

} // namespace orv::vectormath
