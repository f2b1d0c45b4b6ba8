#pragma once

#include "vectormath/klib.h"

#include <cstdint>

namespace orv::vectormath {

struct CpuIdRegisters
{
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// Where processor detection reads its registers: the processor itself, or a table in tests.
class CpuIdSource
{
public:
    virtual ~CpuIdSource() = default;
    virtual CpuIdRegisters cpuid(std::uint32_t leaf, std::uint32_t subLeaf) const = 0;
    virtual std::uint64_t xgetbv(std::uint32_t index) const = 0;
};

const CpuIdSource &hardwareCpuIdSource();

// The processor level from the source's registers (no caching).
KLib::CpuType detectCpuType(const CpuIdSource &source);
// Whether leaf 1 reports fused multiply-add.
bool reportsFma(const CpuIdSource &source);

// The level of the current source, detected once and then cached.
KLib::CpuType cachedCpuType();
const CpuIdSource &currentCpuIdSource();
// Replaces the source (null: the processor again) and forgets the cached level.
void setCpuIdSourceForTesting(const CpuIdSource *source);

// The class choice of KLib::create for a given level, cap and FMA report.
KLib *createForLevel(KLib::CpuType level, int maxCpuType, bool fma);

} // namespace orv::vectormath
