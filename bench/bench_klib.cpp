// Each operation of the vector maths family that VOLK also has: every class of the family,
// the class the factory chooses for this processor ("chosen"), a plain loop, VOLK as it
// dispatches itself ("VOLK") and the kernel VOLK dispatches to on a processor with AVX2 and
// FMA but without AVX-512 ("VOLK-AVX2 <kernel>"). VOLK's rule for that choice is applied to
// its kernel list with the AVX-512 kernels left out: the aligned kernel (every buffer here is
// 64-byte aligned) with the largest requirement mask. Sizes: 2,048 elements (in cache) and
// 16 M (memory), plus a copy for the memory bandwidth. "int16 to double" has VOLK make the
// same doubles in two steps (to float, then to double).
//
//   bench_klib --benchmark_min_time=0.2 [--benchmark_format=json]
//   bench/klib_table.py prints the summary tables from the JSON output.

#include "vectormath/klib_avx2.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The larger size is 16,777,216 elements, or 64 MiB of floats, against 8 KiB for the smaller. Both
// fit the int and unsigned counts that the kernels take. main registers each operation at both
// sizes and reuses the second entry for the copy row.
constexpr std::size_t kSizes[] = {2048, std::size_t(16) << 20};

// Hands out the shared array for a slot, element count and element size, and creates it on first
// use. The same arguments give the same memory again, so what one operation writes is what the
// next one finds there. The key holds the size of T and not T itself: two types of equal size
// would share an array. Arrays are kept until the process ends, and nothing here locks the map.
template<typename T>
T *buffer(int slot, std::size_t n)
{
    static std::map<std::tuple<int, std::size_t, std::size_t>, void *> cache;
    // A new key inserts a null pointer, and the reference lets the assignment below fill the map
    // entry directly.
    void *&p = cache[{slot, n, sizeof(T)}];
    if (!p) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up: 20 bytes become 64, while 8,192 stay as they are.
        p = std::aligned_alloc(64, (n * sizeof(T) + 63) / 64 * 64);
        T *t = static_cast<T *>(p);
        // The numerators run from 1,000 to 20,999, which fits int16; floating types are divided
        // down to 0.1 to 2.0999. In slot 0 the first floats are 0.1, 0.8919 and 1.5838. All start
        // positive, so the in-place square root can be repeated without meeting a NaN. Writing
        // every element also makes the system supply the pages before timing begins.
        for (std::size_t i = 0; i < n; ++i)
            t[i] = T(1000 + (i * 7919 + slot * 31) % 20000) / T(sizeof(T) == 2 ? 1 : 10000);
    }
    return static_cast<T *>(p);
}

// VOLK's choice on a processor without AVX-512, from the kernel's own list; empty when the
// list has no aligned kernel.
std::string avx2ClassKernel(const volk_func_desc_t &desc)
{
    std::string best;
    // Below any valid mask, so that even a kernel with a mask of 0 can be taken.
    int bestDeps = -1;
    for (std::size_t i = 0; i < desc.n_impls; ++i) {
        const std::string name = desc.impl_names[i];
        if (!desc.impl_alignment[i] || name.find("avx512") != std::string::npos)
            continue;
        // The masks are compared as plain numbers, and a tie keeps the earlier kernel: masks 1, 7,
        // 5 and 7 choose the second entry.
        if (desc.impl_deps[i] > bestDeps) {
            best = name;
            bestDeps = desc.impl_deps[i];
        }
    }
    return best;
}

// A labelled member of the family. The pointer is not owned: klibImpls points it at objects that
// live until the program ends.
struct Impl
{
    std::string name;
    KLib *klib; // null for plain loops and VOLK
};

std::vector<Impl> klibImpls()
{
    // These are static because the pointers are used long after this function returns, when the
    // registered benchmarks run.
    static KLib root;
    static KLib_SSE2 sse2;
    static KLib_SSSE3 ssse3;
    static KLib_AVX avx;
    static KLib_FMA3 fma3;
    static KLib_AVX2 avx2;
    __builtin_cpu_init();
    static KLib *chosen = KLib::create(9);
    // "chosen" must stay first: main reads the front entry to report the class that the factory
    // picked.
    std::vector<Impl> impls{{"chosen", chosen}, {"KLib", &root}, {"SSE2", &sse2}, {"SSSE3", &ssse3}};
    if (__builtin_cpu_supports("avx"))
        impls.push_back({"AVX", &avx});
    // FMA3 needs both features, and AVX2 is nested inside so that it needs all three. Running a
    // class whose instructions the processor lacks would end the program with an illegal
    // instruction.
    if (__builtin_cpu_supports("avx") && __builtin_cpu_supports("fma")) {
        impls.push_back({"FMA3", &fma3});
        if (__builtin_cpu_supports("avx2"))
            impls.push_back({"AVX2", &avx2});
    }
    return impls;
}

using Body = std::function<void(std::size_t)>;
using Kernels = std::vector<std::string>;

void registerOne(const std::string &op, const std::string &impl, std::size_t n, std::size_t bytesPerElement, Body body)
{
    // Gives names such as "add/AVX2/2048": operation, implementation and element count, parted by
    // slashes.
    const std::string name = op + "/" + impl + "/" + std::to_string(n);
    // Captures by value, because the benchmark runs only after this call, and the loop in main
    // that made the arguments, have ended.
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
        body(n); // allocates and touches the buffers, outside the timing
        // The body looks its buffers up in the map on each pass, so every contestant carries that
        // small cost within its time.
        for (auto _ : state) {
            body(n);
            // Makes the compiler treat the written arrays as observed, so that stores whose
            // results nobody reads are not dropped.
            benchmark::ClobberMemory();
        }
        // For add at 2,048 elements, one iteration counts 2,048 * 12 = 24,576 bytes. All
        // contestants of an operation are given the same bytesPerElement, even where VOLK moves a
        // different amount, so their rates compare elements per second rather than true traffic.
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n * bytesPerElement));
    })->Unit(benchmark::kMicrosecond);
}

// One operation: the family's call, a plain loop, VOLK's dispatcher and VOLK by name.
struct Operation
{
    std::string name;
    std::vector<volk_func_desc_t (*)()> volkKernels; // the kernels VOLK runs, in order
    std::size_t bytesPerElement;                     // read and written, for the bandwidth figures
    // Receives the class as an argument, so one function serves every member of the family; main
    // binds the member when it registers the row.
    std::function<void(KLib &, std::size_t)> klib;
    Body plain;
    Body volk;
    // The names arrive in the order of volkKernels: impl[0] is for the first step and impl[1] for
    // the second, where there is one.
    std::function<void(std::size_t, const Kernels &)> volkManual;
};

// Sums are stored here and passed to DoNotOptimize, so that the work behind them counts as used.
float g_sink;

// Builds the table that main walks. The slot numbers are a shared convention: 0 and 1 are sources
// that nothing overwrites, 2 is the usual destination, 3 belongs to sqrt, 4 and 5 hold split
// complex parts, 6, 7 and 10 hold interleaved pairs in arrays of 2n floats, 8 and 9 collect
// complex products, 11 is the copy target and 12 carries the floats between two VOLK steps. A new
// operation must not write to 0 or 1, since the others rely on their values staying put.
std::vector<Operation> operations()
{
    using F = float;
    using D = double;
    // clang-format off
    std::vector<Operation> ops;
    // Two floats read and one written make 12 bytes. The plain loop adds into its destination, as
    // the two-array call of the family suggests, while VOLK reads two separate sources; the
    // traffic per element is the same.
    ops.push_back({"add", {volk_32f_x2_add_32f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.add(buffer<F>(2, n), buffer<F>(0, n), int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const F *a = buffer<F>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = a[i] + d[i]; },
                   [](std::size_t n) { volk_32f_x2_add_32f(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_x2_add_32f_manual(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n), impl[0].c_str()); }});
    // Slot 2 of doubles is a different array from slot 2 of floats, because the element size is
    // part of the key. Three doubles make 24 bytes.
    ops.push_back({"add double", {volk_64f_x2_add_64f_get_func_desc}, 24,
                   [](KLib &k, std::size_t n) { k.add(buffer<D>(2, n), buffer<D>(0, n), int(n)); },
                   [](std::size_t n) { D *d = buffer<D>(2, n); const D *a = buffer<D>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = a[i] + d[i]; },
                   [](std::size_t n) { volk_64f_x2_add_64f(buffer<D>(2, n), buffer<D>(0, n), buffer<D>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_64f_x2_add_64f_manual(buffer<D>(2, n), buffer<D>(0, n), buffer<D>(1, n), unsigned(n), impl[0].c_str()); }});
    // Source and destination are separate, so repeated passes give the same products, at most
    // about 4.41, and never drift towards infinity or zero.
    ops.push_back({"multiply", {volk_32f_x2_multiply_32f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.mul(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const F *a = buffer<F>(0, n), *b = buffer<F>(1, n); for (std::size_t i = 0; i < n; ++i) d[i] = a[i] * b[i]; },
                   [](std::size_t n) { volk_32f_x2_multiply_32f(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_x2_multiply_32f_manual(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n), impl[0].c_str()); }});
    // One float read and one written. The factor is applied to the untouched source on each pass,
    // so the results do not grow with the iterations.
    ops.push_back({"scalar multiply", {volk_32f_s32f_multiply_32f_get_func_desc}, 8,
                   [](KLib &k, std::size_t n) { k.mul1(buffer<F>(2, n), buffer<F>(0, n), 1.0001f, int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const F *a = buffer<F>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = 1.0001f * a[i]; },
                   [](std::size_t n) { volk_32f_s32f_multiply_32f(buffer<F>(2, n), buffer<F>(0, n), 1.0001f, unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_s32f_multiply_32f_manual(buffer<F>(2, n), buffer<F>(0, n), 1.0001f, unsigned(n), impl[0].c_str()); }});
    // Only reads count, hence 4 bytes. The plain loop adds strictly in order, and unless the build
    // allows floating-point sums to be reordered, the compiler cannot split it into vector lanes.
    ops.push_back({"accumulate", {volk_32f_accumulator_s32f_get_func_desc}, 4,
                   [](KLib &k, std::size_t n) { g_sink = k.acc(buffer<F>(0, n), int(n)); benchmark::DoNotOptimize(g_sink); },
                   [](std::size_t n) { const F *a = buffer<F>(0, n); F s = 0; for (std::size_t i = 0; i < n; ++i) s = s + a[i]; g_sink = s; benchmark::DoNotOptimize(g_sink); },
                   [](std::size_t n) { volk_32f_accumulator_s32f(&g_sink, buffer<F>(0, n), unsigned(n)); benchmark::DoNotOptimize(g_sink); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_accumulator_s32f_manual(&g_sink, buffer<F>(0, n), unsigned(n), impl[0].c_str()); benchmark::DoNotOptimize(g_sink); }});
    // The plain loop works in place: after the first pass the destination already holds the
    // maxima, and later passes compare and store the same values again. The selection has no
    // branch that must be taken differently, so the work per element stays equal.
    ops.push_back({"max", {volk_32f_x2_max_32f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.max(buffer<F>(2, n), buffer<F>(0, n), int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const F *a = buffer<F>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = d[i] > a[i] ? d[i] : a[i]; },
                   [](std::size_t n) { volk_32f_x2_max_32f(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_x2_max_32f_manual(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n), impl[0].c_str()); }});
    ops.push_back({"min", {volk_32f_x2_min_32f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.min(buffer<F>(2, n), buffer<F>(0, n), int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const F *a = buffer<F>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = d[i] < a[i] ? d[i] : a[i]; },
                   [](std::size_t n) { volk_32f_x2_min_32f(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_x2_min_32f_manual(buffer<F>(2, n), buffer<F>(0, n), buffer<F>(1, n), unsigned(n), impl[0].c_str()); }});
    ops.push_back({"max double", {volk_64f_x2_max_64f_get_func_desc}, 24,
                   [](KLib &k, std::size_t n) { k.max(buffer<D>(2, n), buffer<D>(0, n), int(n)); },
                   [](std::size_t n) { D *d = buffer<D>(2, n); const D *a = buffer<D>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = d[i] > a[i] ? d[i] : a[i]; },
                   [](std::size_t n) { volk_64f_x2_max_64f(buffer<D>(2, n), buffer<D>(0, n), buffer<D>(1, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_64f_x2_max_64f_manual(buffer<D>(2, n), buffer<D>(0, n), buffer<D>(1, n), unsigned(n), impl[0].c_str()); }});
    // In place for the family (its only form), source to destination for VOLK.
    ops.push_back({"sqrt", {volk_32f_sqrt_32f_get_func_desc}, 8,
                   [](KLib &k, std::size_t n) { k.sqrt(buffer<F>(3, n), int(n)); },
                   [](std::size_t n) { F *x = buffer<F>(3, n); for (std::size_t i = 0; i < n; ++i) x[i] = std::sqrt(x[i]); },
                   [](std::size_t n) { volk_32f_sqrt_32f(buffer<F>(2, n), buffer<F>(0, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_sqrt_32f_manual(buffer<F>(2, n), buffer<F>(0, n), unsigned(n), impl[0].c_str()); }});
    // The element widens from 4 to 8 bytes, which gives the 12; the reverse conversion below has
    // the same sum with reading and writing swapped.
    ops.push_back({"float to double", {volk_32f_convert_64f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.convertFloatToDouble(buffer<D>(2, n), buffer<F>(0, n), int(n)); },
                   [](std::size_t n) { D *d = buffer<D>(2, n); const F *s = buffer<F>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = s[i]; },
                   [](std::size_t n) { volk_32f_convert_64f(buffer<D>(2, n), buffer<F>(0, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_convert_64f_manual(buffer<D>(2, n), buffer<F>(0, n), unsigned(n), impl[0].c_str()); }});
    ops.push_back({"double to float", {volk_64f_convert_32f_get_func_desc}, 12,
                   [](KLib &k, std::size_t n) { k.convertDoubleToFloat(buffer<F>(2, n), buffer<D>(0, n), int(n)); },
                   [](std::size_t n) { F *d = buffer<F>(2, n); const D *s = buffer<D>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = F(s[i]); },
                   [](std::size_t n) { volk_64f_convert_32f(buffer<F>(2, n), buffer<D>(0, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_64f_convert_32f_manual(buffer<F>(2, n), buffer<D>(0, n), unsigned(n), impl[0].c_str()); }});
    // The family widens to double (10 bytes per sample), VOLK to float (6 bytes).
    ops.push_back({"int16 to double|float", {volk_16i_s32f_convert_32f_get_func_desc}, 10,
                   [](KLib &k, std::size_t n) { k.convertInt16ToDouble(buffer<D>(2, n), buffer<std::int16_t>(0, n), int(n)); },
                   [](std::size_t n) { D *d = buffer<D>(2, n); const std::int16_t *s = buffer<std::int16_t>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = s[i] * 0x1p-15; },
                   [](std::size_t n) { volk_16i_s32f_convert_32f(buffer<F>(2, n), buffer<std::int16_t>(0, n), 32768.0f, unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_16i_s32f_convert_32f_manual(buffer<F>(2, n), buffer<std::int16_t>(0, n), 32768.0f, unsigned(n), impl[0].c_str()); }});
    // The same doubles from VOLK: to float, then to double.
    ops.push_back({"int16 to double", {volk_16i_s32f_convert_32f_get_func_desc, volk_32f_convert_64f_get_func_desc}, 10,
                   [](KLib &k, std::size_t n) { k.convertInt16ToDouble(buffer<D>(2, n), buffer<std::int16_t>(0, n), int(n)); },
                   [](std::size_t n) { D *d = buffer<D>(2, n); const std::int16_t *s = buffer<std::int16_t>(0, n); for (std::size_t i = 0; i < n; ++i) d[i] = s[i] * 0x1p-15; },
                   [](std::size_t n) { volk_16i_s32f_convert_32f(buffer<F>(12, n), buffer<std::int16_t>(0, n), 32768.0f, unsigned(n)); volk_32f_convert_64f(buffer<D>(2, n), buffer<F>(12, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_16i_s32f_convert_32f_manual(buffer<F>(12, n), buffer<std::int16_t>(0, n), 32768.0f, unsigned(n), impl[0].c_str()); volk_32f_convert_64f_manual(buffer<D>(2, n), buffer<F>(12, n), unsigned(n), impl[1].c_str()); }});
    // Complex values as two channels: n frames of (re, im).
    ops.push_back({"complex deinterleave", {volk_32fc_deinterleave_32f_x2_get_func_desc}, 16,
                   [](KLib &k, std::size_t n) { float *dst[] = {buffer<F>(4, n), buffer<F>(5, n)}; k.deinterleave(dst, buffer<F>(6, 2 * n), 2, int(n)); },
                   [](std::size_t n) { F *re = buffer<F>(4, n), *im = buffer<F>(5, n); const F *s = buffer<F>(6, 2 * n); for (std::size_t i = 0; i < n; ++i) { re[i] = s[2 * i]; im[i] = s[2 * i + 1]; } },
                   [](std::size_t n) { volk_32fc_deinterleave_32f_x2(buffer<F>(4, n), buffer<F>(5, n), reinterpret_cast<const lv_32fc_t *>(buffer<F>(6, 2 * n)), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32fc_deinterleave_32f_x2_manual(buffer<F>(4, n), buffer<F>(5, n), reinterpret_cast<const lv_32fc_t *>(buffer<F>(6, 2 * n)), unsigned(n), impl[0].c_str()); }});
    // Two arrays of n floats go into one of 2n, so 8 bytes are read and 8 written per frame. The
    // cast treats each neighbouring pair of floats as one complex value, real part first.
    ops.push_back({"complex interleave", {volk_32f_x2_interleave_32fc_get_func_desc}, 16,
                   [](KLib &k, std::size_t n) { const float *src[] = {buffer<F>(4, n), buffer<F>(5, n)}; k.interleave(buffer<F>(7, 2 * n), src, 2, int(n)); },
                   [](std::size_t n) { const F *re = buffer<F>(4, n), *im = buffer<F>(5, n); F *d = buffer<F>(7, 2 * n); for (std::size_t i = 0; i < n; ++i) { d[2 * i] = re[i]; d[2 * i + 1] = im[i]; } },
                   [](std::size_t n) { volk_32f_x2_interleave_32fc(reinterpret_cast<lv_32fc_t *>(buffer<F>(7, 2 * n)), buffer<F>(4, n), buffer<F>(5, n), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32f_x2_interleave_32fc_manual(reinterpret_cast<lv_32fc_t *>(buffer<F>(7, 2 * n)), buffer<F>(4, n), buffer<F>(5, n), unsigned(n), impl[0].c_str()); }});
    // The family multiplies split complex arrays and accumulates (32 bytes per bin); VOLK
    // multiplies interleaved arrays (24 bytes per point).
    ops.push_back({"complex multiply", {volk_32fc_x2_multiply_32fc_get_func_desc}, 32,
                   [](KLib &k, std::size_t n) { k.convolveCombine(buffer<F>(8, n), buffer<F>(9, n), buffer<F>(0, n), buffer<F>(1, n), buffer<F>(4, n), buffer<F>(5, n), int(n)); },
                   [](std::size_t n) {
                       // Slots 8 and 9 are read as well as written: six floats read and two
                       // written per bin make the 32 bytes.
                       F *dr = buffer<F>(8, n), *di = buffer<F>(9, n);
                       const F *ar = buffer<F>(0, n), *ai = buffer<F>(1, n), *br = buffer<F>(4, n), *bi = buffer<F>(5, n);
                       for (std::size_t i = 0; i < n; ++i) {
                           // For (1 + 2i) * (3 + 4i) this adds 3 - 8 = -5 to the real sum, and the
                           // next line adds 6 + 4 = 10 to the imaginary one.
                           dr[i] = (ar[i] * br[i] - ai[i] * bi[i]) + dr[i];
                           di[i] = (ai[i] * br[i] + ar[i] * bi[i]) + di[i];
                       }
                   },
                   [](std::size_t n) { volk_32fc_x2_multiply_32fc(reinterpret_cast<lv_32fc_t *>(buffer<F>(7, 2 * n)), reinterpret_cast<const lv_32fc_t *>(buffer<F>(6, 2 * n)), reinterpret_cast<const lv_32fc_t *>(buffer<F>(10, 2 * n)), unsigned(n)); },
                   [](std::size_t n, const Kernels &impl) { volk_32fc_x2_multiply_32fc_manual(reinterpret_cast<lv_32fc_t *>(buffer<F>(7, 2 * n)), reinterpret_cast<const lv_32fc_t *>(buffer<F>(6, 2 * n)), reinterpret_cast<const lv_32fc_t *>(buffer<F>(10, 2 * n)), unsigned(n), impl[0].c_str()); }});
    return ops;
    // clang-format on
}

} // namespace

int main(int argc, char **argv)
{
    const auto impls = klibImpls();
    benchmark::AddCustomContext("chosen_class", impls.front().klib->getCpuString());
    benchmark::AddCustomContext("volk_machine", volk_get_machine());
    for (const Operation &op : operations()) {
        Kernels kernels;
        std::string kernelNames;
        for (const auto &list : op.volkKernels) {
            // An operation with two VOLK steps looks up a kernel for each; the label joins their
            // names with "+".
            kernels.push_back(avx2ClassKernel(list()));
            kernelNames += (kernelNames.empty() ? "" : "+") + kernels.back();
        }
        // An empty name means that no suitable kernel was found for some step. The by-name row is
        // then left out, since the manual call needs a name for each step.
        const bool pinned = std::find(kernels.begin(), kernels.end(), std::string()) == kernels.end();
        for (const std::size_t n : kSizes) {
            registerOne(op.name, "plain", n, op.bytesPerElement, op.plain);
            for (const Impl &impl : impls) {
                KLib *k = impl.klib;
                // Copies the function out of op, because the table of operations is gone by the
                // time the benchmarks run. The class pointer may be kept as it is, since it points
                // at a static object.
                registerOne(op.name, impl.name, n, op.bytesPerElement, [k, f = op.klib](std::size_t m) { f(*k, m); });
            }
            registerOne(op.name, "VOLK", n, op.bytesPerElement, op.volk);
            if (pinned) {
                registerOne(op.name, "VOLK-AVX2 " + kernelNames, n, op.bytesPerElement,
                            [kernels, f = op.volkManual](std::size_t m) { f(m, kernels); });
            }
        }
    }
    // Memory bandwidth: read and write 64 MB.
    const std::size_t big = kSizes[1];
    // Each pass reads 64 MiB and writes 64 MiB, 8 bytes per float, and so gives a yardstick for
    // the large-size rows.
    registerOne("copy", "memcpy", big, 8,
                [](std::size_t n) { std::memcpy(buffer<float>(11, n), buffer<float>(0, n), n * sizeof(float)); });

    // Initialize takes its own flags out of argv and must come before the run. The registered rows
    // execute, and first allocate their buffers, only inside RunSpecifiedBenchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
