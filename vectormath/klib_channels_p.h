#pragma once

// The channel operations of the root class: splitting interleaved frames into channel
// buffers and joining them again, plain, adding to or scaling the destination.
//
// Every element gets exactly the root class's arithmetic: the source sample converted to the
// destination's precision, then added to the destination or multiplied by the gain. Only the
// order in which elements are visited differs from a channel-by-channel walk, which no caller
// can observe: sources and destinations do not overlap, and where two channel buffers are one
// and the same array each element still sees channel 0 before channel 1, and so on.
//
// One and two channels (mono, stereo and complex data) run on SSE2, which every x86-64
// processor has, and two channels of one type on AVX where the processor and the system have
// it (no class of the family replaces these operations, so the root class picks its own
// instructions at run time); the other counts walk the channels over blocks of frames that
// stay in the cache.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace orv::vectormath {
namespace {

enum class ChannelOp { Copy, Add, Mul };

template<ChannelOp Op, typename D, typename S>
inline void applyOne(D &d, S s, D g)
{
    const D v = static_cast<D>(s);
    if constexpr (Op == ChannelOp::Copy)
        d = v;
    else if constexpr (Op == ChannelOp::Add)
        d = v + d;
    else
        d = g * v;
}

// Source elements per block when more than two channels are walked one after the other.
constexpr int kChannelBlockElements = 4096;

template<ChannelOp Op, typename D, typename S>
void deinterleaveBlocked(D *const *dst, const S *src, D g, int channels, int frames)
{
    if (channels <= 0 || frames <= 0)
        return;
    const int block = channels < kChannelBlockElements ? kChannelBlockElements / channels : 1;
    for (int start = 0; start < frames; start += block) {
        const int end = frames - start > block ? start + block : frames;
        for (int k = 0; k < channels; ++k) {
            D *d = dst[k];
            for (int f = start; f < end; ++f)
                applyOne<Op>(d[f], src[std::ptrdiff_t(f) * channels + k], g);
        }
    }
}

template<ChannelOp Op, typename D, typename S>
void interleaveBlocked(D *dst, const S *const *src, int channels, int frames)
{
    if (channels <= 0 || frames <= 0)
        return;
    const int block = channels < kChannelBlockElements ? kChannelBlockElements / channels : 1;
    for (int start = 0; start < frames; start += block) {
        const int end = frames - start > block ? start + block : frames;
        for (int k = 0; k < channels; ++k) {
            const S *s = src[k];
            for (int f = start; f < end; ++f)
                applyOne<Op>(dst[std::ptrdiff_t(f) * channels + k], s[f], D(0));
        }
    }
}

#if defined(__SSE2__)

// Four elements of the destination's type in registers.
template<typename D>
struct Quad;
template<>
struct Quad<float>
{
    __m128 v;
};
template<>
struct Quad<double>
{
    __m128d lo, hi;
};

inline Quad<float> loadQuad(const float *p)
{
    return {_mm_loadu_ps(p)};
}
inline Quad<double> loadQuad(const double *p)
{
    return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
}
inline void storeQuad(float *p, Quad<float> q)
{
    _mm_storeu_ps(p, q.v);
}
inline void storeQuad(double *p, Quad<double> q)
{
    _mm_storeu_pd(p, q.lo);
    _mm_storeu_pd(p + 2, q.hi);
}

// Conversions element by element, rounding as the scalar conversions do.
template<typename D>
inline Quad<D> convertQuad(Quad<D> q)
{
    return q;
}
template<typename D>
inline Quad<D> convertQuad(Quad<float> q) requires(sizeof(D) == 8)
{
    return {_mm_cvtps_pd(q.v), _mm_cvtps_pd(_mm_movehl_ps(q.v, q.v))};
}
template<typename D>
inline Quad<D> convertQuad(Quad<double> q) requires(sizeof(D) == 4)
{
    return {_mm_movelh_ps(_mm_cvtpd_ps(q.lo), _mm_cvtpd_ps(q.hi))};
}

inline Quad<float> addQuad(Quad<float> a, Quad<float> b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline Quad<double> addQuad(Quad<double> a, Quad<double> b)
{
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
inline Quad<float> scaleQuad(float g, Quad<float> a)
{
    return {_mm_mul_ps(_mm_set1_ps(g), a.v)};
}
inline Quad<double> scaleQuad(double g, Quad<double> a)
{
    const __m128d gain = _mm_set1_pd(g);
    return {_mm_mul_pd(gain, a.lo), _mm_mul_pd(gain, a.hi)};
}

// Four destination elements at p from four values already in the destination's precision.
template<ChannelOp Op, typename D>
inline void applyQuad(D *p, Quad<D> q, D g)
{
    if constexpr (Op == ChannelOp::Copy)
        storeQuad(p, q);
    else if constexpr (Op == ChannelOp::Add)
        storeQuad(p, addQuad(q, loadQuad(p)));
    else
        storeQuad(p, scaleQuad(g, q));
}

// Four interleaved pairs (eight elements) split into their first and second elements.
inline void splitPairs(const float *s, Quad<float> &first, Quad<float> &second)
{
    const __m128 a = _mm_loadu_ps(s);
    const __m128 b = _mm_loadu_ps(s + 4);
    first.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    second.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void splitPairs(const double *s, Quad<double> &first, Quad<double> &second)
{
    const __m128d p0 = _mm_loadu_pd(s), p1 = _mm_loadu_pd(s + 2);
    const __m128d p2 = _mm_loadu_pd(s + 4), p3 = _mm_loadu_pd(s + 6);
    first = {_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(p2, p3)};
    second = {_mm_unpackhi_pd(p0, p1), _mm_unpackhi_pd(p2, p3)};
}

// Four pairs joined into eight interleaved elements, as two quads in memory order.
inline void joinPairs(Quad<float> first, Quad<float> second, Quad<float> &low, Quad<float> &high)
{
    low.v = _mm_unpacklo_ps(first.v, second.v);
    high.v = _mm_unpackhi_ps(first.v, second.v);
}

inline void joinPairs(Quad<double> first, Quad<double> second, Quad<double> &low, Quad<double> &high)
{
    low = {_mm_unpacklo_pd(first.lo, second.lo), _mm_unpackhi_pd(first.lo, second.lo)};
    high = {_mm_unpacklo_pd(first.hi, second.hi), _mm_unpackhi_pd(first.hi, second.hi)};
}

template<typename D, typename S>
inline Quad<D> loadConverted(const S *p)
{
    return convertQuad<D>(loadQuad(p));
}

// Two channels of one type on AVX, where the processor and the system support it: eight
// frames (float) or four (double) per step, with the same arithmetic per element. Each
// returns the number of frames it handled; the caller does the rest.
#define ORV_TARGET_AVX __attribute__((target("avx")))

inline bool hasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

// The 256-bit registers of one element type.
template<typename T>
struct Avx;

template<>
struct Avx<float>
{
    using V = __m256;
    static constexpr int lanes = 8;
    ORV_TARGET_AVX static V load(const float *p) { return _mm256_loadu_ps(p); }
    ORV_TARGET_AVX static void store(float *p, V v) { _mm256_storeu_ps(p, v); }
    ORV_TARGET_AVX static void stream(float *p, V v) { _mm256_stream_ps(p, v); }
    ORV_TARGET_AVX static V broadcast(float x) { return _mm256_set1_ps(x); }
    ORV_TARGET_AVX static V add(V a, V b) { return _mm256_add_ps(a, b); }
    ORV_TARGET_AVX static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    // The even and the odd elements of each lane of a followed by those of b.
    ORV_TARGET_AVX static V evens(V a, V b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
    ORV_TARGET_AVX static V odds(V a, V b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
    ORV_TARGET_AVX static V unpackLow(V a, V b) { return _mm256_unpacklo_ps(a, b); }
    ORV_TARGET_AVX static V unpackHigh(V a, V b) { return _mm256_unpackhi_ps(a, b); }
    // The low lanes of a and b, and their high lanes.
    ORV_TARGET_AVX static V lowLanes(V a, V b) { return _mm256_permute2f128_ps(a, b, 0x20); }
    ORV_TARGET_AVX static V highLanes(V a, V b) { return _mm256_permute2f128_ps(a, b, 0x31); }
};

template<>
struct Avx<double>
{
    using V = __m256d;
    static constexpr int lanes = 4;
    ORV_TARGET_AVX static V load(const double *p) { return _mm256_loadu_pd(p); }
    ORV_TARGET_AVX static void store(double *p, V v) { _mm256_storeu_pd(p, v); }
    ORV_TARGET_AVX static void stream(double *p, V v) { _mm256_stream_pd(p, v); }
    ORV_TARGET_AVX static V broadcast(double x) { return _mm256_set1_pd(x); }
    ORV_TARGET_AVX static V add(V a, V b) { return _mm256_add_pd(a, b); }
    ORV_TARGET_AVX static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    ORV_TARGET_AVX static V evens(V a, V b) { return _mm256_unpacklo_pd(a, b); }
    ORV_TARGET_AVX static V odds(V a, V b) { return _mm256_unpackhi_pd(a, b); }
    ORV_TARGET_AVX static V unpackLow(V a, V b) { return _mm256_unpacklo_pd(a, b); }
    ORV_TARGET_AVX static V unpackHigh(V a, V b) { return _mm256_unpackhi_pd(a, b); }
    ORV_TARGET_AVX static V lowLanes(V a, V b) { return _mm256_permute2f128_pd(a, b, 0x20); }
    ORV_TARGET_AVX static V highLanes(V a, V b) { return _mm256_permute2f128_pd(a, b, 0x31); }
};

// Destinations of copies and scalings this large go past the caches: their stores are
// streamed, which saves reading each destination line before it is overwritten.
constexpr std::size_t kChannelStreamBytes = std::size_t(4) << 20;

inline bool streamable(const void *p, std::size_t bytes)
{
    return bytes >= kChannelStreamBytes && reinterpret_cast<std::uintptr_t>(p) % 32 == 0;
}

template<ChannelOp Op, bool Stream, typename T>
ORV_TARGET_AVX inline void apply256(T *p, typename Avx<T>::V v, typename Avx<T>::V gain)
{
    using A = Avx<T>;
    typename A::V w = v;
    if constexpr (Op == ChannelOp::Add)
        w = A::add(v, A::load(p));
    else if constexpr (Op == ChannelOp::Mul)
        w = A::mul(gain, v);
    if constexpr (Stream && Op != ChannelOp::Add)
        A::stream(p, w);
    else
        A::store(p, w);
}

template<ChannelOp Op, bool Stream, typename T>
ORV_TARGET_AVX int splitPairsAvxLoop(T *d0, T *d1, const T *src, T g, int frames)
{
    using A = Avx<T>;
    constexpr int n = A::lanes;
    const typename A::V gain = A::broadcast(g);
    int f = 0;
#pragma GCC unroll 4
    for (; f + n <= frames; f += n) {
        const T *s = src + 2 * std::ptrdiff_t(f);
        // The first and third quarter of the pairs in one register, the second and fourth in
        // the other: the in-lane split then yields the first and the second elements in order.
        const typename A::V p = A::load(s), q = A::load(s + n);
        const typename A::V a = A::lowLanes(p, q);
        const typename A::V b = A::highLanes(p, q);
        apply256<Op, Stream>(d0 + f, A::evens(a, b), gain);
        apply256<Op, Stream>(d1 + f, A::odds(a, b), gain);
    }
    return f;
}

template<ChannelOp Op, typename T>
ORV_TARGET_AVX int splitPairsAvx(T *d0, T *d1, const T *src, T g, int frames)
{
    const std::size_t bytes = std::size_t(frames) * sizeof(T);
    if (Op != ChannelOp::Add && streamable(d0, bytes) && streamable(d1, bytes)) {
        const int f = splitPairsAvxLoop<Op, true>(d0, d1, src, g, frames);
        _mm_sfence();
        return f;
    }
    return splitPairsAvxLoop<Op, false>(d0, d1, src, g, frames);
}

template<ChannelOp Op, bool Stream, typename T>
ORV_TARGET_AVX int joinPairsAvxLoop(T *dst, const T *s0, const T *s1, int frames)
{
    using A = Avx<T>;
    constexpr int n = A::lanes;
    const typename A::V none = A::broadcast(T(0));
    int f = 0;
#pragma GCC unroll 4
    for (; f + n <= frames; f += n) {
        const typename A::V first = A::load(s0 + f);
        const typename A::V second = A::load(s1 + f);
        // Pairs of the first and third quarter, and of the second and fourth.
        const typename A::V low = A::unpackLow(first, second);
        const typename A::V high = A::unpackHigh(first, second);
        T *d = dst + 2 * std::ptrdiff_t(f);
        apply256<Op, Stream>(d, A::lowLanes(low, high), none);
        apply256<Op, Stream>(d + n, A::highLanes(low, high), none);
    }
    return f;
}

template<ChannelOp Op, typename T>
ORV_TARGET_AVX int joinPairsAvx(T *dst, const T *s0, const T *s1, int frames)
{
    if (Op == ChannelOp::Copy && streamable(dst, 2 * std::size_t(frames) * sizeof(T))) {
        const int f = joinPairsAvxLoop<Op, true>(dst, s0, s1, frames);
        _mm_sfence();
        return f;
    }
    return joinPairsAvxLoop<Op, false>(dst, s0, s1, frames);
}

template<ChannelOp Op, typename D, typename S>
void deinterleaveChannels(D *const *dst, const S *src, std::type_identity_t<D> g, int channels, int frames)
{
    if (channels <= 0 || frames <= 0)
        return;
    int f = 0;
    if (channels == 1) {
        D *d = dst[0];
        for (; f + 4 <= frames; f += 4)
            applyQuad<Op>(d + f, loadConverted<D>(src + f), g);
        for (; f < frames; ++f)
            applyOne<Op>(d[f], src[f], g);
    } else if (channels == 2) {
        D *d0 = dst[0];
        D *d1 = dst[1];
        if constexpr (std::is_same_v<D, S>) {
            if (hasAvx())
                f = splitPairsAvx<Op>(d0, d1, src, g, frames);
        }
        for (; f + 4 <= frames; f += 4) {
            Quad<S> first, second;
            splitPairs(src + 2 * std::ptrdiff_t(f), first, second);
            // Channel 0 is stored before channel 1 is read: the two may be one array.
            applyQuad<Op>(d0 + f, convertQuad<D>(first), g);
            applyQuad<Op>(d1 + f, convertQuad<D>(second), g);
        }
        for (; f < frames; ++f) {
            applyOne<Op>(d0[f], src[2 * std::ptrdiff_t(f)], g);
            applyOne<Op>(d1[f], src[2 * std::ptrdiff_t(f) + 1], g);
        }
    } else {
        deinterleaveBlocked<Op>(dst, src, g, channels, frames);
    }
}

template<ChannelOp Op, typename D, typename S>
void interleaveChannels(D *dst, const S *const *src, int channels, int frames)
{
    if (channels <= 0 || frames <= 0)
        return;
    int f = 0;
    if (channels == 1) {
        const S *s = src[0];
        for (; f + 4 <= frames; f += 4)
            applyQuad<Op>(dst + f, loadConverted<D>(s + f), D(0));
        for (; f < frames; ++f)
            applyOne<Op>(dst[f], s[f], D(0));
    } else if (channels == 2) {
        const S *s0 = src[0];
        const S *s1 = src[1];
        if constexpr (std::is_same_v<D, S>) {
            if (hasAvx())
                f = joinPairsAvx<Op>(dst, s0, s1, frames);
        }
        for (; f + 4 <= frames; f += 4) {
            Quad<D> low, high;
            joinPairs(loadConverted<D>(s0 + f), loadConverted<D>(s1 + f), low, high);
            D *d = dst + 2 * std::ptrdiff_t(f);
            applyQuad<Op>(d, low, D(0));
            applyQuad<Op>(d + 4, high, D(0));
        }
        for (; f < frames; ++f) {
            applyOne<Op>(dst[2 * std::ptrdiff_t(f)], s0[f], D(0));
            applyOne<Op>(dst[2 * std::ptrdiff_t(f) + 1], s1[f], D(0));
        }
    } else {
        interleaveBlocked<Op>(dst, src, channels, frames);
    }
}

#else

template<ChannelOp Op, typename D, typename S>
void deinterleaveChannels(D *const *dst, const S *src, std::type_identity_t<D> g, int channels, int frames)
{
    deinterleaveBlocked<Op>(dst, src, g, channels, frames);
}

template<ChannelOp Op, typename D, typename S>
void interleaveChannels(D *dst, const S *const *src, int channels, int frames)
{
    interleaveBlocked<Op>(dst, src, channels, frames);
}

#endif

} // namespace
} // namespace orv::vectormath
