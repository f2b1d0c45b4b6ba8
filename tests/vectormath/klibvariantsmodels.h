/*
 * Builds a table of array operations that pairs a call through KLib with, where a class may round
 * or saturate differently from the root, a plain loop predicting that class's result. operations()
 * assembles the table, taking the double and float entries from addTyped and adding the
 * conversions and convolveCombine. Run and Model take a pointer list laid out as Op::arrays says,
 * plus an element count; operations that write do so through the leading pointers, and reductions
 * return a double. The models repeat the order and grouping of the floating-point steps, because
 * another grouping can give other bits.
 */
#pragma once

// The operations under test with their independent models, and the classes that run them.

#include "guardedbuffer.h"
#include "vectormath/klib_avx2.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// The order carries meaning: accModel tests c <= SSSE3 for 16-byte vectors, convolveCombine tests
// c >= AVX for blocks of eight, and bit() shifts by the value. A new class must be placed so that
// these comparisons still hold.
enum Cls { Root, SSE2, SSSE3, AVX, FMA3, AVX2 };
enum class Kind { F32, F64, I16, I32, Bytes3 };
enum class Fill { Any, NoNaN, Finite };

std::size_t elementBytes(Kind k)
{
    switch (k) {
    case Kind::F32: return 4;
    case Kind::F64: return 8;
    case Kind::I16: return 2;
    case Kind::I32: return 4;
    case Kind::Bytes3: return 3;
    }
    return 1;
}

using Run = std::function<double(KLib &, void *const *, int)>;
using Model = std::function<double(Cls, void *const *, int)>;

struct Op
{
    QByteArray name;
    // One kind per pointer in p, in the same order. An in-place form such as mul(d,d,d) lists its
    // single buffer once.
    std::vector<Kind> arrays;
    Fill fill;
    Run run;
    Model model;          // empty: the root class's result is expected
    unsigned streams = 0; // classes (bit per Cls) whose own code streams large destinations
};

KLib &rootObject()
{
    static KLib root;
    return root;
}

// Elements before p reaches an align-byte boundary, written independently of the library.
int leadingElements(const void *p, std::size_t element, std::size_t align, int n)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    // An address that is no multiple of the element size cannot reach a boundary by whole
    // elements, so all n count as leading.
    if (address % element != 0)
        return n;
    // For 4-byte elements, align 32 and an address 12 bytes past a boundary, (32 - 12) % 32 / 4 =
    // 5 elements lead. The outer modulo gives 0 for an aligned address rather than a full vector,
    // and the minimum covers arrays that end before the boundary.
    return std::min(int((align - address % align) % align / element), n);
}

// Predicts a sum by repeating the steps of each class: leading elements one by one into s, whole
// vectors into separate lane sums, the lanes folded in a class-specific order, then the tail one
// by one. Floating-point addition is not associative, so regrouping these steps can change the
// result.
template<typename T>
T accModel(Cls c, const T *x, int n)
{
    if (c == Root) {
        T s = 0;
        for (int i = 0; i < n; ++i)
            s = s + x[i];
        return s;
    }
    const std::size_t align = c <= SSSE3 ? 16 : 32;
    const int lanes = int(align / sizeof(T));
    const int lead = leadingElements(x, sizeof(T), align, n);
    T s = 0;
    int i = 0;
    for (; i < lead; ++i)
        s = s + x[i];
    if (c == SSSE3 && sizeof(T) == 8) {
        // Only about half of the elements after the lead go through the two lanes here: with n =
        // 10 and lead = 0, end is 4, so elements 0 to 3 use the lanes and 4 to 9 are added singly
        // to r.
        const int end = lead + 2 * ((n - lead) / 4);
        T l0 = 0, l1 = 0;
        for (; i < end; i += 2) {
            l0 = l0 + x[i];
            l1 = l1 + x[i + 1];
        }
        T r = s + (l0 + l1);
        for (; i < n; ++i)
            r = r + x[i];
        return r;
    }
    std::vector<T> l(lanes, T(0));
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
            l[k] = l[k] + x[i + k];
    T r;
    // The fold order matters: float lanes 1e8, 1, -1e8, 1 give (1e8 - 1e8) + (1 + 1) = 2 for SSE2
    // but (1e8 + 1) + (-1e8 + 1) = 0 for SSSE3, since floats near 1e8 are 8 apart.
    if (sizeof(T) == 4) {
        if (c == SSE2)
            r = s + ((l[0] + l[2]) + (l[1] + l[3]));
        else if (c == SSSE3)
            r = s + ((l[0] + l[1]) + (l[2] + l[3]));
        else
            r = (((l[1] + l[5]) + (l[3] + l[7])) + ((l[0] + l[4]) + (l[2] + l[6]))) + s;
    } else {
        // SSE2 adds the leading sum to lane 0 before lane 1. The other branch serves the 256-bit
        // classes, because SSSE3 with doubles has already returned.
        if (c == SSE2)
            r = (l[0] + s) + l[1];
        else
            r = ((l[0] + l[1]) + (l[2] + l[3])) + s;
    }
    for (; i < n; ++i)
        r = r + x[i];
    return r;
}

// The vector classes fold every element into a fixed start value.
template<typename T>
T foldModel(const T *x, int n, bool isMax, bool isAbs)
{
    const T highest = std::numeric_limits<T>::max();
    // An empty array returns this start value. It is finite, so the plain maximum of nothing but
    // negative infinities is -highest, not -infinity.
    T r = isMax ? (isAbs ? T(0) : -highest) : highest;
    for (int i = 0; i < n; ++i) {
        const T v = isAbs ? std::fabs(x[i]) : x[i];
        // Both comparisons are strict, so an equal element or a NaN leaves r as it was.
        r = isMax ? (v > r ? v : r) : (v < r ? v : r);
    }
    return r;
}

constexpr unsigned bit(Cls c)
{
    return 1u << c;
}

// Classes that round a multiply-add once within whole blocks; after the last whole block, product
// and sum are rounded separately even here.
bool fused(Cls c)
{
    return c == FMA3 || c == AVX2;
}

// Adds the entries for one element type. The lambdas capture by value because they are stored in
// Op and can run after this function has returned. A streams mask must be set directly after its
// own push_back, since it goes to ops.back().
template<typename T>
void addTyped(std::vector<Op> &ops)
{
    const Kind K = sizeof(T) == 4 ? Kind::F32 : Kind::F64;
    const QByteArray s = sizeof(T) == 4 ? "/float" : "/double";
    // With 13 floats, n / block * block is 8: elements 0 to 7 are fused and 8 to 12 are not.
    const int block = sizeof(T) == 4 ? 8 : 4; // fused elements come in whole 256-bit vectors
    auto P = [](void *const *p, int k) { return static_cast<T *>(p[k]); };
    const T x = T(1.7), w1 = T(0.3), w2 = T(-1.25), w3 = T(2.5), w4 = T(0.7);

    // clang-format off
    ops.push_back({"pow2" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.pow2(P(p, 0), n); return 0.0; }, {}});
    ops.push_back({"sqrt" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.sqrt(P(p, 0), n); return 0.0; }, {}});
    ops.push_back({"mul(d,a,b)" + s, {K, K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.mul(P(p, 0), P(p, 1), P(p, 2), n); return 0.0; }, {}});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"mul(d,d,d)" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.mul(P(p, 0), P(p, 0), P(p, 0), n); return 0.0; }, {}});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"mul(d,a)" + s, {K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.mul(P(p, 0), P(p, 1), n); return 0.0; }, {}});
    ops.push_back({"mul1(d,a,x)" + s, {K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.mul1(P(p, 0), P(p, 1), x, n); return 0.0; }, {}});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"mul1(d,x)" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.mul1(P(p, 0), x, n); return 0.0; }, {}});
    ops.push_back({"add" + s, {K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.add(P(p, 0), P(p, 1), n); return 0.0; }, {}});
    ops.push_back({"add(d,d)" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.add(P(p, 0), P(p, 0), n); return 0.0; }, {}});
    ops.push_back({"add1" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.add1(P(p, 0), x, n); return 0.0; }, {}});
    ops.push_back({"mulAdd(d,s1..s4)" + s, {K, K, K, K, K}, Fill::Any,
                   [=](KLib &k, void *const *p, int n) {
                       k.mulAdd(P(p, 0), P(p, 1), w1, P(p, 2), w2, P(p, 3), w3, P(p, 4), w4, n);
                       return 0.0;
                   }, {}});
    ops.push_back({"mulAdd(d,a,x)" + s, {K, K}, Fill::Any,
                   [=](KLib &k, void *const *p, int n) { k.mulAdd(P(p, 0), P(p, 1), x, n); return 0.0; },
                   [=](Cls c, void *const *p, int n) {
                       T *d = P(p, 0);
                       const T *a = P(p, 1);
                       const int f = fused(c) ? n / block * block : 0;
                       for (int i = 0; i < n; ++i)
                           d[i] = i < f ? std::fma(a[i], x, d[i]) : x * a[i] + d[i];
                       return 0.0;
                   }});
    // Reads index i of its inputs before writing d[i], so cc may be d itself, as in
    // mulAdd(d,a,b,d).
    auto mulAdd3Model = [=](Cls c, T *d, const T *a, const T *b, const T *cc, int n) {
        const int f = fused(c) ? n / block * block : 0;
        for (int i = 0; i < n; ++i)
            d[i] = i < f ? std::fma(a[i], b[i], cc[i]) : a[i] * b[i] + cc[i];
    };
    ops.push_back({"mulAdd(d,a,b,c)" + s, {K, K, K, K}, Fill::Any,
                   [=](KLib &k, void *const *p, int n) { k.mulAdd(P(p, 0), P(p, 1), P(p, 2), P(p, 3), n); return 0.0; },
                   [=](Cls c, void *const *p, int n) { mulAdd3Model(c, P(p, 0), P(p, 1), P(p, 2), P(p, 3), n); return 0.0; }});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"mulAdd(d,a,b,d)" + s, {K, K, K}, Fill::Any,
                   [=](KLib &k, void *const *p, int n) { k.mulAdd(P(p, 0), P(p, 1), P(p, 2), P(p, 0), n); return 0.0; },
                   [=](Cls c, void *const *p, int n) { mulAdd3Model(c, P(p, 0), P(p, 1), P(p, 2), P(p, 0), n); return 0.0; }});
    // Left empty for double, which makes the root result the expected one for every class.
    Model mulSubModel;
    if (sizeof(T) == 4) // the double form is never fused
        mulSubModel = [=](Cls c, void *const *p, int n) {
            T *d = P(p, 0);
            const T *a = P(p, 1), *b = P(p, 2), *cc = P(p, 3);
            const int f = fused(c) ? n / block * block : 0;
            for (int i = 0; i < n; ++i)
                d[i] = i < f ? std::fma(a[i], b[i], -cc[i]) : a[i] * b[i] - cc[i];
            return 0.0;
        };
    ops.push_back({"mulSub" + s, {K, K, K, K}, Fill::Any,
                   [=](KLib &k, void *const *p, int n) { k.mulSub(P(p, 0), P(p, 1), P(p, 2), P(p, 3), n); return 0.0; },
                   mulSubModel});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"max" + s, {K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.max(P(p, 0), P(p, 1), n); return 0.0; }, {}});
    ops.push_back({"min" + s, {K, K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.min(P(p, 0), P(p, 1), n); return 0.0; }, {}});
    ops.push_back({"clamp" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { k.clamp(P(p, 0), T(-0.5), T(0.75), n); return 0.0; }, {}});
    ops.push_back({"isSilent" + s, {K}, Fill::Any, [=](KLib &k, void *const *p, int n) { return double(k.isSilent(P(p, 0), n)); }, {}});
    // clang-format on

    struct Reduction
    {
        const char *name;
        bool isMax;
        bool isAbs;
    };
    // The lambdas copy r because they outlive the loop. Widening a float result to double is
    // exact, so the cast hides no difference.
    for (const Reduction r : {Reduction{"maxAll", true, false}, Reduction{"maxAbsAll", true, true},
                              Reduction{"minAll", false, false}, Reduction{"minAbsAll", false, true}}) {
        ops.push_back({r.name + s,
                       {K},
                       Fill::NoNaN,
                       [=](KLib &k, void *const *p, int n) {
                           const T *v = P(p, 0);
                           if (r.isMax)
                               return double(r.isAbs ? k.maxAbsAll(v, n) : k.maxAll(v, n));
                           return double(r.isAbs ? k.minAbsAll(v, n) : k.minAll(v, n));
                       },
                       [=](Cls, void *const *p, int n) { return double(foldModel(P(p, 0), n, r.isMax, r.isAbs)); }});
    }
    ops.push_back({"acc" + s,
                   {K},
                   Fill::Finite,
                   [=](KLib &k, void *const *p, int n) { return double(k.acc(P(p, 0), n)); },
                   [=](Cls c, void *const *p, int n) { return double(accModel(c, P(p, 0), n)); }});
}

std::vector<Op> operations()
{
    std::vector<Op> ops;
    addTyped<double>(ops);
    addTyped<float>(ops);
    ops.push_back({"convertInt16ToDouble",
                   {Kind::F64, Kind::I16},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       k.convertInt16ToDouble(static_cast<double *>(p[0]), static_cast<const std::int16_t *>(p[1]), n);
                       return 0.0;
                   },
                   {}});
    ops.back().streams = bit(SSE2) | bit(AVX2);
    ops.push_back({"convertInt24ToDouble",
                   {Kind::F64, Kind::Bytes3},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       k.convertInt24ToDouble(static_cast<double *>(p[0]), static_cast<const std::uint8_t *>(p[1]), n);
                       return 0.0;
                   },
                   {}});
    ops.back().streams = bit(AVX);
    ops.push_back({"convertFloatToDouble",
                   {Kind::F64, Kind::F32},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       k.convertFloatToDouble(static_cast<double *>(p[0]), static_cast<const float *>(p[1]), n);
                       return 0.0;
                   },
                   {}});
    ops.back().streams = bit(AVX);
    ops.push_back({"convertDoubleToFloat",
                   {Kind::F32, Kind::F64},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       k.convertDoubleToFloat(static_cast<float *>(p[0]), static_cast<const double *>(p[1]), n);
                       return 0.0;
                   },
                   {}});
    ops.back().streams = bit(AVX);
    ops.push_back({"convertInt32ToInt16",
                   {Kind::I16, Kind::I32},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       k.convertInt32ToInt16(static_cast<std::int16_t *>(p[0]), static_cast<const std::int32_t *>(p[1]),
                                             n);
                       return 0.0;
                   },
                   [](Cls c, void *const *p, int n) {
                       auto *d = static_cast<std::int16_t *>(p[0]);
                       const auto *s = static_cast<const std::int32_t *>(p[1]);
                       // Whole groups of eight saturate and the rest keep the low 16 bits, so
                       // 70000 becomes 32767 in a group but 70000 - 65536 = 4464 in the tail. The
                       // root class wraps everywhere.
                       const int saturated = c == Root ? 0 : n / 8 * 8;
                       for (int i = 0; i < n; ++i)
                           d[i] = i < saturated ? std::int16_t(std::clamp(s[i], -32768, 32767))
                                                : std::int16_t(std::uint16_t(std::uint32_t(s[i]) & 0xffff));
                       return 0.0;
                   }});
    ops.back().streams = bit(SSE2) | bit(AVX);
    ops.push_back({"convolveCombine",
                   {Kind::F32, Kind::F32, Kind::F32, Kind::F32, Kind::F32, Kind::F32},
                   Fill::Any,
                   [](KLib &k, void *const *p, int n) {
                       auto f = [p](int i) { return static_cast<float *>(p[i]); };
                       k.convolveCombine(f(0), f(1), f(2), f(3), f(4), f(5), n);
                       return 0.0;
                   },
                   [](Cls c, void *const *p, int n) {
                       auto f = [p](int i) { return static_cast<float *>(p[i]); };
                       float *dr = f(0), *di = f(1);
                       const float *ar = f(2), *ai = f(3), *br = f(4), *bi = f(5);
                       // Root, SSE2 and SSSE3 combine the two products first and add the
                       // destination last. From AVX on, whole groups of eight add the destination
                       // to the first product instead, and FMA3 and AVX2 also fuse both steps. The
                       // real part can be written first because the imaginary part does not read
                       // it.
                       const int blocked = c >= AVX ? n / 8 * 8 : 0;
                       for (int i = 0; i < n; ++i) {
                           if (i < blocked && fused(c)) {
                               const float t = std::fma(ar[i], br[i], dr[i]);
                               dr[i] = std::fma(-ai[i], bi[i], t);
                               const float u = std::fma(ar[i], bi[i], di[i]);
                               di[i] = std::fma(ai[i], br[i], u);
                           } else if (i < blocked) {
                               dr[i] = (ar[i] * br[i] + dr[i]) - ai[i] * bi[i];
                               di[i] = (ar[i] * bi[i] + di[i]) + ai[i] * br[i];
                           } else {
                               dr[i] = (ar[i] * br[i] - ai[i] * bi[i]) + dr[i];
                               di[i] = (ai[i] * br[i] + ar[i] * bi[i]) + di[i];
                           }
                       }
                       return 0.0;
                   }});
    return ops;
}

} // namespace
