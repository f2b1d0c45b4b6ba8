#pragma once

// Loop skeletons of the processor-specific classes. Include this after the file's
// "#pragma GCC target": everything here has internal linkage, so each file gets its own
// copy compiled for its own instruction set and nothing wider leaks into shared code.
// The including file has included <immintrin.h> before its target pragma.

#include <cstddef>
#include <cstdint>

namespace orv::vectormath {
namespace {

// Elements to handle one by one before p reaches an Align-byte boundary (all of them when
// p is not even aligned to its element size).
template<std::size_t Align, typename T>
inline int leadingCount(const T *p, int n)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address % sizeof(T) != 0)
        return n;
    const int k = int(((Align - address % Align) % Align) / sizeof(T));
    return k < n ? k : n;
}

// Leading elements one at a time until `first` is aligned, blocks of eight vectors, the
// remaining whole vectors, then the trailing elements one at a time. Sources are loaded
// unaligned, so arrays need not be aligned alike.
template<std::size_t Align, int Lanes, typename T, typename Scalar, typename Vector>
inline void forEachAligned(const T *first, int n, Scalar scalar, Vector vector)
{
    int i = 0;
    const int lead = leadingCount<Align>(first, n);
    for (; i < lead; ++i)
        scalar(i);
    // A counted loop: the block's indices are plain offsets from one running index.
    for (int blocks = (n - i) / (8 * Lanes); blocks > 0; --blocks, i += 8 * Lanes) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            vector(i + k * Lanes);
    }
    for (; i + Lanes <= n; i += Lanes)
        vector(i);
    for (; i < n; ++i)
        scalar(i);
}

// Destinations this large go past the caches: their vector stores are streamed to memory,
// which saves reading each destination line before it is overwritten.
constexpr std::size_t kStreamBytes = std::size_t(4) << 20;

inline bool streamDestination(const void *d, std::size_t bytes, std::size_t align)
{
    return bytes >= kStreamBytes && reinterpret_cast<std::uintptr_t>(d) % align == 0;
}

// Reductions over arrays of this size fetch the lines this far ahead of their loads into
// the cache themselves.
constexpr std::size_t kPrefetchAhead = 16384;

template<std::size_t Bytes>
inline void prefetchAhead(const void *p)
{
    const auto ahead = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
    for (std::size_t k = 0; k < Bytes; k += 64)
        _mm_prefetch(reinterpret_cast<const char *>(ahead + k), _MM_HINT_T0);
}

// Runs body(std::bool_constant<stream>); streamed stores are fenced before returning.
template<typename Body>
inline void withStreaming(bool stream, Body body)
{
    if (stream) {
        body(std::true_type{});
        _mm_sfence();
    } else {
        body(std::false_type{});
    }
}

// Blocks of Block elements from index 0, then the rest one at a time.
template<int Block, typename Scalar, typename Vector>
inline void forEachFromZero(int n, Scalar scalar, Vector vector)
{
    int i = 0;
    for (; i + Block <= n; i += Block)
        vector(i);
    for (; i < n; ++i)
        scalar(i);
}

} // namespace
} // namespace orv::vectormath

namespace orv::vectormath {
namespace {

// Operations shared by the 128-bit and 256-bit classes, written once over a lane type W:
// W::T the element, W::V the vector, W::lanes, W::align and the vector primitives. Every
// element gets the root class's operation on the same operands, so results are identical.
template<typename W>
struct Ops
{
    using T = typename W::T;
    using V = typename W::V;
    static constexpr int L = W::lanes;
    static constexpr std::size_t A = W::align;

    static void pow2(T *x, int n)
    {
        forEachAligned<A, L>(
            x, n, [=](int i) { x[i] = x[i] * x[i]; },
            [=](int i) {
                V v = W::load(x + i);
                W::store(x + i, W::mul(v, v));
            });
    }

    static void sqrt(T *x, int n)
    {
        forEachAligned<A, L>(
            x, n, [=](int i) { x[i] = W::scalarSqrt(x[i]); }, [=](int i) { W::store(x + i, W::sqrt(W::load(x + i))); });
    }

    // Stores of the vector part, which forEachAligned has aligned: streamed when S.
    template<bool S>
    static void put(T *p, V v)
    {
        if constexpr (S)
            W::stream(p, v);
        else
            W::storeAligned(p, v);
    }

    // For destinations that are only written: body(std::bool_constant<stream>).
    template<typename Body>
    static void writeOnly(int n, Body body)
    {
        if (n > 0 && std::size_t(n) * sizeof(T) >= kStreamBytes) {
            body(std::true_type{});
            W::fence();
        } else {
            body(std::false_type{});
        }
    }

    static void mul(T *d, const T *a, const T *b, int n)
    {
        writeOnly(n, [=](auto s) {
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = a[i] * b[i]; },
                [=](int i) { put<decltype(s)::value>(d + i, W::mul(W::load(a + i), W::load(b + i))); });
        });
    }

    static void mul(T *d, const T *a, int n)
    {
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = a[i] * d[i]; },
            [=](int i) { W::store(d + i, W::mul(W::load(a + i), W::load(d + i))); });
    }

    static void mul1(T *d, const T *a, T x, int n)
    {
        const V vx = W::set1(x);
        writeOnly(n, [=](auto s) {
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = x * a[i]; },
                [=](int i) { put<decltype(s)::value>(d + i, W::mul(vx, W::load(a + i))); });
        });
    }

    static void mul1(T *d, T x, int n)
    {
        const V vx = W::set1(x);
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = x * d[i]; }, [=](int i) { W::store(d + i, W::mul(vx, W::load(d + i))); });
    }

    static void add(T *d, const T *a, int n)
    {
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = a[i] + d[i]; },
            [=](int i) { W::store(d + i, W::add(W::load(a + i), W::load(d + i))); });
    }

    static void add1(T *d, T x, int n)
    {
        const V vx = W::set1(x);
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = x + d[i]; }, [=](int i) { W::store(d + i, W::add(vx, W::load(d + i))); });
    }

    static void mulAdd4(T *d, const T *s1, T w1, const T *s2, T w2, const T *s3, T w3, const T *s4, T w4, int n)
    {
        const V v1 = W::set1(w1), v2 = W::set1(w2), v3 = W::set1(w3), v4 = W::set1(w4);
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = (((w1 * s1[i] + w2 * s2[i]) + w3 * s3[i]) + w4 * s4[i]) + d[i]; },
            [=](int i) {
                V t = W::add(W::mul(v1, W::load(s1 + i)), W::mul(v2, W::load(s2 + i)));
                t = W::add(t, W::mul(v3, W::load(s3 + i)));
                t = W::add(t, W::mul(v4, W::load(s4 + i)));
                W::store(d + i, W::add(t, W::load(d + i)));
            });
    }

    static void mulAddScalar(T *d, const T *a, T x, int n)
    {
        const V vx = W::set1(x);
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = x * a[i] + d[i]; },
            [=](int i) { W::store(d + i, W::add(W::mul(vx, W::load(a + i)), W::load(d + i))); });
    }

    static void mulAdd3(T *d, const T *a, const T *b, const T *c, int n)
    {
        if (d == c) { // in place: d is read as well
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = a[i] * b[i] + c[i]; },
                [=](int i) { put<false>(d + i, W::add(W::mul(W::load(a + i), W::load(b + i)), W::load(c + i))); });
            return;
        }
        writeOnly(n, [=](auto s) {
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = a[i] * b[i] + c[i]; },
                [=](int i) {
                    put<decltype(s)::value>(d + i, W::add(W::mul(W::load(a + i), W::load(b + i)), W::load(c + i)));
                });
        });
    }

    static void mulSub(T *d, const T *a, const T *b, const T *c, int n)
    {
        if (d == c) {
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = a[i] * b[i] - c[i]; },
                [=](int i) { put<false>(d + i, W::sub(W::mul(W::load(a + i), W::load(b + i)), W::load(c + i))); });
            return;
        }
        writeOnly(n, [=](auto s) {
            forEachAligned<A, L>(
                d, n, [=](int i) { d[i] = a[i] * b[i] - c[i]; },
                [=](int i) {
                    put<decltype(s)::value>(d + i, W::sub(W::mul(W::load(a + i), W::load(b + i)), W::load(c + i)));
                });
        });
    }

    // max and min keep d[i] exactly when the comparison holds, as the instructions do.
    static void max(T *d, const T *a, int n)
    {
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = d[i] > a[i] ? d[i] : a[i]; },
            [=](int i) { W::store(d + i, W::max(W::load(d + i), W::load(a + i))); });
    }

    static void min(T *d, const T *a, int n)
    {
        forEachAligned<A, L>(
            d, n, [=](int i) { d[i] = d[i] < a[i] ? d[i] : a[i]; },
            [=](int i) { W::store(d + i, W::min(W::load(d + i), W::load(a + i))); });
    }

    // Reductions from a fixed start value with a single vector accumulator.
    template<bool Max, bool Abs>
    static T fold(const T *x, int n, T start)
    {
        T r = start;
        auto step = [&](T v) {
            if constexpr (Abs)
                v = v < 0 ? -v : (v == 0 ? T(0) : v);
            if constexpr (Max)
                r = r > v ? r : v;
            else
                r = r < v ? r : v;
        };
        int i = 0;
        const int lead = leadingCount<A>(x, n);
        for (; i < lead; ++i)
            step(x[i]);
        if (i + L <= n) {
            V acc = W::set1(r);
            const bool far = std::size_t(n) * sizeof(T) >= kStreamBytes;
            for (; i + 8 * L <= n; i += 8 * L) {
                if (far)
                    prefetchAhead<8 * L * sizeof(T)>(x + i);
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) {
                    V v = W::loadAligned(x + i + k * L);
                    if constexpr (Abs)
                        v = W::abs(v);
                    acc = Max ? W::max(acc, v) : W::min(acc, v);
                }
            }
            for (; i + L <= n; i += L) {
                V v = W::loadAligned(x + i);
                if constexpr (Abs)
                    v = W::abs(v);
                acc = Max ? W::max(acc, v) : W::min(acc, v);
            }
            alignas(32) T lanes[L];
            W::storeAligned(lanes, acc);
            for (int k = 0; k < L; ++k)
                step(lanes[k]);
        }
        for (; i < n; ++i)
            step(x[i]);
        return r;
    }

    // acc: s over the leading elements, lane sums over the whole vectors, combined by
    // Combine(lanes, s), then the trailing elements.
    template<typename Combine>
    static T acc(const T *x, int n, Combine combine)
    {
        T s = 0;
        int i = 0;
        const int lead = leadingCount<A>(x, n);
        for (; i < lead; ++i)
            s = s + x[i];
        V sum = W::set1(0);
        const bool far = n > 0 && std::size_t(n) * sizeof(T) >= kStreamBytes;
        for (; i + 8 * L <= n; i += 8 * L) {
            if (far)
                prefetchAhead<8 * L * sizeof(T)>(x + i);
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                sum = W::add(sum, W::loadAligned(x + i + k * L));
        }
        for (; i + L <= n; i += L)
            sum = W::add(sum, W::loadAligned(x + i));
        alignas(32) T lanes[L];
        W::storeAligned(lanes, sum);
        T r = combine(lanes, s);
        for (; i < n; ++i)
            r = r + x[i];
        return r;
    }
};

} // namespace
} // namespace orv::vectormath
