#pragma once

// Stand-in processor tables and the virtual-table helpers of tst_klib.

#include "vectormath/cpudetection.h"
#include "vectormath/klib_avx2.h"

#include <QtTest>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <latch>
#include <thread>

using orv::vectormath::CpuIdRegisters;
using orv::vectormath::CpuIdSource;

namespace {

constexpr std::uint32_t bit(int n)
{
    return std::uint32_t(1) << n;
}

// Leaf 1 of a processor with everything up to AVX and FMA, and an operating system that
// saves the SSE and AVX state.
constexpr std::uint32_t kEdxBase = bit(0) | bit(23) | bit(15) | bit(24) | bit(25) | bit(26);
constexpr std::uint32_t kEcxSse = bit(0) | bit(9) | bit(19) | bit(20) | bit(23);
constexpr std::uint32_t kEcxAvx = kEcxSse | bit(27) | bit(28) | bit(12);

class TableSource : public CpuIdSource
{
public:
    std::uint32_t maxLeaf = 0x0d, ecx = kEcxAvx, edx = kEdxBase, leaf7Ebx = bit(5), leafDEax = 0;
    std::uint64_t xcr0 = 0x7;
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> readXgetbv{false}, readLeaf7{false};

    CpuIdRegisters cpuid(std::uint32_t leaf, std::uint32_t) const override
    {
        ++calls;
        CpuIdRegisters r;
        if (leaf == 0)
            r.eax = maxLeaf;
        else if (leaf == 1) {
            r.ecx = ecx;
            r.edx = edx;
        } else if (leaf == 7) {
            readLeaf7 = true;
            r.ebx = leaf7Ebx;
        } else if (leaf == 0x0d)
            r.eax = leafDEax;
        return r;
    }

    std::uint64_t xgetbv(std::uint32_t) const override
    {
        ++calls;
        readXgetbv = true;
        return xcr0;
    }
};

// Passes through to the processor, counting.
class CountingSource : public CpuIdSource
{
public:
    mutable std::atomic<int> calls{0};
    CpuIdRegisters cpuid(std::uint32_t leaf, std::uint32_t subLeaf) const override
    {
        ++calls;
        return orv::vectormath::hardwareCpuIdSource().cpuid(leaf, subLeaf);
    }
    std::uint64_t xgetbv(std::uint32_t index) const override
    {
        ++calls;
        return orv::vectormath::hardwareCpuIdSource().xgetbv(index);
    }
};

template<typename M>
std::ptrdiff_t vtableIndex(M member)
{
    // A pointer to a virtual member holds 1 + the byte offset of its virtual-table entry.
    struct Representation
    {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adjust;
    } r;
    static_assert(sizeof(M) == sizeof(r));
    std::memcpy(&r, &member, sizeof r);
    return (r.ptr & 1) ? (r.ptr - 1) / std::ptrdiff_t(sizeof(void *)) : -1;
}

QByteArray cpuString(KLib *k)
{
    QByteArray text = k ? QByteArray(k->getCpuString()) : QByteArray("null");
    delete k;
    return text;
}

} // namespace
