/*
 * Implements the 128-bit kernels, mostly by forwarding to the Ops template instantiated over two
 * small lane types, one for float and one for double. Ops steps through single elements until its
 * first array is 16-byte aligned, then runs whole vectors and finishes the tail singly. The
 * integer conversions and the complex multiply-accumulate are written out here instead and start
 * their blocks at index 0. No state is kept between calls.
 */
#include "vectormath/klib_sse2.h"

#include <cfloat>
#include <immintrin.h>

// clang does not know GCC's target pragma; its attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "vectormath/klib_loops_p.h"

namespace {

using orv::vectormath::forEachFromZero;
using orv::vectormath::Ops;
using orv::vectormath::streamDestination;
using orv::vectormath::withStreaming;

// The float primitives Ops is built on. loadAligned, storeAligned and stream need an address that
// is a multiple of 16, which Ops ensures by handling leading elements singly first; load and store
// accept any float address.
struct F4
{
    using T = float;
    using V = __m128;
    // lanes * sizeof(T) must equal align: 4 * 4 = 16. Otherwise stepping by lanes would lose the
    // alignment reached by the leading elements.
    static constexpr int lanes = 4;
    static constexpr std::size_t align = 16;
    static V load(const T *p) { return _mm_loadu_ps(p); }
    static V loadAligned(const T *p) { return _mm_load_ps(p); }
    static void store(T *p, V v) { _mm_storeu_ps(p, v); }
    static void storeAligned(T *p, V v) { _mm_store_ps(p, v); }
    // Bypasses the cache and is weakly ordered, so a run of these must end with fence() before
    // other threads are told the data is ready.
    static void stream(T *p, V v) { _mm_stream_ps(p, v); }
    static void fence() { _mm_sfence(); }
    static V set1(T x) { return _mm_set1_ps(x); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    // When the operands compare equal or one is NaN, the instruction returns b. That matches the
    // scalar a > b ? a : b, so operand order must not be swapped here or in min.
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V sqrt(V a) { return _mm_sqrt_ps(a); }
    // -0.0f has only the sign bit set, and andnot clears that bit in a; -3 becomes 3 and -0
    // becomes +0.
    static V abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static T scalarSqrt(T x) { return __builtin_sqrtf(x); }
};

// The double counterpart, with the same alignment rules: 2 lanes * 8 bytes = 16.
struct D2
{
    using T = double;
    using V = __m128d;
    static constexpr int lanes = 2;
    static constexpr std::size_t align = 16;
    static V load(const T *p) { return _mm_loadu_pd(p); }
    static V loadAligned(const T *p) { return _mm_load_pd(p); }
    static void store(T *p, V v) { _mm_storeu_pd(p, v); }
    static void storeAligned(T *p, V v) { _mm_store_pd(p, v); }
    static void stream(T *p, V v) { _mm_stream_pd(p, v); }
    static void fence() { _mm_sfence(); }
    static V set1(T x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static V abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    static T scalarSqrt(T x) { return __builtin_sqrt(x); }
};

using OF = Ops<F4>;
using OD = Ops<D2>;

} // namespace

const char *KLib_SSE2::getCpuString()
{
    return "SSE2";
}

// clang-format off
void KLib_SSE2::pow2(double *x, int n) { OD::pow2(x, n); }
// Squares each element in place; it does not raise two to a power.
void KLib_SSE2::pow2(float *x, int n) { OF::pow2(x, n); }
void KLib_SSE2::sqrt(double *x, int n) { OD::sqrt(x, n); }
void KLib_SSE2::sqrt(float *x, int n) { OF::sqrt(x, n); }
// d is only written here, so from 4 MiB on (524288 doubles) the vector part is streamed and then
// fenced.
void KLib_SSE2::mul(double *d, const double *a, const double *b, int n) { OD::mul(d, a, b, n); }
// If d lies 4 bytes past a 16-byte boundary and n = 40, 3 elements go singly, then a block of 32,
// one vector of 4 and 1 last element.
void KLib_SSE2::mul(float *d, const float *a, const float *b, int n) { OF::mul(d, a, b, n); }
// The old d is a factor, so its lines must be read anyway and plain stores are used at every size.
void KLib_SSE2::mul(double *d, const double *a, int n) { OD::mul(d, a, n); }
void KLib_SSE2::mul(float *d, const float *a, int n) { OF::mul(d, a, n); }
void KLib_SSE2::mul1(double *d, const double *a, double x, int n) { OD::mul1(d, a, x, n); }
void KLib_SSE2::mul1(float *d, const float *a, float x, int n) { OF::mul1(d, a, x, n); }
void KLib_SSE2::mul1(double *d, double x, int n) { OD::mul1(d, x, n); }
void KLib_SSE2::mul1(float *d, float x, int n) { OF::mul1(d, x, n); }
void KLib_SSE2::add(double *d, const double *a, int n) { OD::add(d, a, n); }
void KLib_SSE2::add(float *d, const float *a, int n) { OF::add(d, a, n); }
void KLib_SSE2::add1(double *d, double x, int n) { OD::add1(d, x, n); }
void KLib_SSE2::add1(float *d, float x, int n) { OF::add1(d, x, n); }

void KLib_SSE2::mulAdd(double *d, const double *s1, double w1, const double *s2, double w2,
                       const double *s3, double w3, const double *s4, double w4, int n)
{
    // The weighted sources are summed from s1 to s4 and the old d is added last. Scalar and vector
    // paths keep this order because another one could round differently.
    OD::mulAdd4(d, s1, w1, s2, w2, s3, w3, s4, w4, n);
}

void KLib_SSE2::mulAdd(float *d, const float *s1, float w1, const float *s2, float w2,
                       const float *s3, float w3, const float *s4, float w4, int n)
{
    OF::mulAdd4(d, s1, w1, s2, w2, s3, w3, s4, w4, n);
}

void KLib_SSE2::mulAdd(double *d, const double *a, double x, int n) { OD::mulAddScalar(d, a, x, n); }
void KLib_SSE2::mulAdd(float *d, const float *a, float x, int n) { OF::mulAddScalar(d, a, x, n); }

void KLib_SSE2::mulAdd(double *d, const double *a, const double *b, const double *c, int n)
{
    // Ops tests d == c and then avoids streaming, since the destination is read as well. Only
    // equal pointers are detected, not partial overlap.
    OD::mulAdd3(d, a, b, c, n);
}

void KLib_SSE2::mulAdd(float *d, const float *a, const float *b, const float *c, int n)
{
    OF::mulAdd3(d, a, b, c, n);
}

void KLib_SSE2::mulSub(float *d, const float *a, const float *b, const float *c, int n)
{
    OF::mulSub(d, a, b, c, n);
}

// An unordered comparison stores a[i]: d = NaN with a = 2 gives 2, while d = 2 with a = NaN gives
// NaN.
void KLib_SSE2::max(double *d, const double *a, int n) { OD::max(d, a, n); }
void KLib_SSE2::max(float *d, const float *a, int n) { OF::max(d, a, n); }
// The start value is also the result for n <= 0, and for an array holding only minus infinity,
// because -DBL_MAX is greater.
double KLib_SSE2::maxAll(const double *x, int n) { return OD::fold<true, false>(x, n, -DBL_MAX); }
// -FLT_MAX is the lowest finite float; FLT_MIN would be wrong as a start because it is a small
// positive number.
float KLib_SSE2::maxAll(const float *x, int n) { return OF::fold<true, false>(x, n, -FLT_MAX); }
// Absolute values are never below 0, so 0 is a neutral start and the result for an empty array.
double KLib_SSE2::maxAbsAll(const double *x, int n) { return OD::fold<true, true>(x, n, 0.0); }
float KLib_SSE2::maxAbsAll(const float *x, int n) { return OF::fold<true, true>(x, n, 0.0f); }
void KLib_SSE2::min(double *d, const double *a, int n) { OD::min(d, a, n); }
void KLib_SSE2::min(float *d, const float *a, int n) { OF::min(d, a, n); }
double KLib_SSE2::minAll(const double *x, int n) { return OD::fold<false, false>(x, n, DBL_MAX); }
float KLib_SSE2::minAll(const float *x, int n) { return OF::fold<false, false>(x, n, FLT_MAX); }
// An empty array yields DBL_MAX, so callers that need to tell it apart must check n themselves.
double KLib_SSE2::minAbsAll(const double *x, int n) { return OD::fold<false, true>(x, n, DBL_MAX); }
float KLib_SSE2::minAbsAll(const float *x, int n) { return OF::fold<false, true>(x, n, FLT_MAX); }
// clang-format on

double KLib_SSE2::acc(const double *x, int n)
{
    // l holds the two lane sums and s the leading elements. For 1..5 starting 8 bytes past a
    // boundary, s = 1 and l = {6, 8}, giving (6 + 1) + 8 = 15.
    return OD::acc(x, n, [](const double *l, double s) { return (l[0] + s) + l[1]; });
}

float KLib_SSE2::acc(const float *x, int n)
{
    // The grouping is part of the result because float addition is not associative. How many
    // elements land in s depends on the address of x, so the last bits can too.
    return OF::acc(x, n, [](const float *l, float s) { return s + ((l[0] + l[2]) + (l[1] + l[3])); });
}

void KLib_SSE2::convertInt16ToDouble(double *d, const std::int16_t *s, int n)
{
    // Plain stores even for destinations past the caches: four times the bytes written as
    // read, and streamed 16-byte stores are slower here than reading the lines first.
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    // Going through float loses nothing: 16-bit integers fit its 24-bit significand and the scale
    // is a power of two. Blocks and tail therefore agree: -32768 gives -1.0 and 16384 gives 0.5.
    forEachFromZero<8>(
        n, [=](int i) { d[i] = s[i] * 0x1p-15; },
        [=](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            // Sign-extend by placing each sample in the upper half and shifting back.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            // For -2 the doubled lane is 0xFFFEFFFE, and the arithmetic shift by 16 leaves
            // 0xFFFFFFFE, which is -2 again.
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            const __m128 flo = _mm_mul_ps(_mm_cvtepi32_ps(lo), scale);
            const __m128 fhi = _mm_mul_ps(_mm_cvtepi32_ps(hi), scale);
            _mm_storeu_pd(d + i, _mm_cvtps_pd(flo));
            // cvtps_pd converts only the two low floats, so movehl first brings the upper two
            // down.
            _mm_storeu_pd(d + i + 2, _mm_cvtps_pd(_mm_movehl_ps(flo, flo)));
            _mm_storeu_pd(d + i + 4, _mm_cvtps_pd(fhi));
            _mm_storeu_pd(d + i + 6, _mm_cvtps_pd(_mm_movehl_ps(fhi, fhi)));
        });
}

void KLib_SSE2::convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n)
{
    // Blocks of eight saturate; the rest keep their low 16 bits.
    const bool stream = n > 0 && streamDestination(d, std::size_t(n) * sizeof(std::int16_t), 16);
    withStreaming(stream, [=](auto streamed) {
        // 40000 becomes 32767 inside a block but -25536 in the tail, so for n = 9 the last element
        // follows the other rule.
        forEachFromZero<8>(
            n, [=](int i) { d[i] = static_cast<std::int16_t>(s[i]); },
            [=](int i) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 4));
                auto *out = reinterpret_cast<__m128i *>(d + i);
                // The choice is read from the type of streamed, so the loop carries no run-time
                // test; withStreaming issues the fence afterwards.
                if constexpr (decltype(streamed)::value)
                    _mm_stream_si128(out, _mm_packs_epi32(a, b));
                else
                    _mm_storeu_si128(out, _mm_packs_epi32(a, b));
            });
    });
}

void KLib_SSE2::convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe,
                                const float *bIm, int n)
{
    // The product is formed first and the accumulator added last in both lambdas. For a = 1 + 2i
    // and b = 3 + 4i, dRe grows by 3 - 8 = -5 and dIm by 6 + 4 = 10.
    forEachFromZero<4>(
        n,
        [=](int i) {
            dRe[i] = (aRe[i] * bRe[i] - aIm[i] * bIm[i]) + dRe[i];
            dIm[i] = (aIm[i] * bRe[i] + aRe[i] * bIm[i]) + dIm[i];
        },
        [=](int i) {
            const __m128 ar = _mm_loadu_ps(aRe + i), ai = _mm_loadu_ps(aIm + i);
            const __m128 br = _mm_loadu_ps(bRe + i), bi = _mm_loadu_ps(bIm + i);
            const __m128 re = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
            _mm_storeu_ps(dRe + i, _mm_add_ps(re, _mm_loadu_ps(dRe + i)));
            const __m128 im = _mm_add_ps(_mm_mul_ps(ai, br), _mm_mul_ps(ar, bi));
            _mm_storeu_ps(dIm + i, _mm_add_ps(im, _mm_loadu_ps(dIm + i)));
        });
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
