#include "vectormath/klib_avx.h"

#include <cfloat>
#include <immintrin.h>

// clang does not know GCC's target pragma; its attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "vectormath/klib_loops_p.h"

namespace {

using orv::vectormath::forEachFromZero;
using orv::vectormath::kStreamBytes;
using orv::vectormath::Ops;
using orv::vectormath::streamDestination;
using orv::vectormath::withStreaming;

// Stateless set of single-precision operations that Ops takes as its template argument. Its member
// names must match those of D4, because the same loop code is instantiated with both.
struct F8
{
    using T = float;
    using V = __m256;
    static constexpr int lanes = 8;
    static constexpr std::size_t align = 32;
    static V load(const T *p) { return _mm256_loadu_ps(p); }
    // Faults unless p is a multiple of 32 bytes, unlike load, which takes any address.
    static V loadAligned(const T *p) { return _mm256_load_ps(p); }
    static void store(T *p, V v) { _mm256_storeu_ps(p, v); }
    static void storeAligned(T *p, V v) { _mm256_store_ps(p, v); }
    // Needs the same 32-byte alignment as storeAligned. The store bypasses the caches and is
    // weakly ordered, so a fence has to follow before other threads are told that the data is
    // ready.
    static void stream(T *p, V v) { _mm256_stream_ps(p, v); }
    static void fence() { _mm_sfence(); }
    static V set1(T x) { return _mm256_set1_ps(x); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    // When either operand is NaN the instruction returns b, so operand order matters here and in
    // min.
    static V max(V a, V b) { return _mm256_max_ps(a, b); }
    static V min(V a, V b) { return _mm256_min_ps(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_ps(a); }
    // -0.0f has only the sign bit set, and andnot clears that bit in a: -3 becomes 3, and a NaN
    // stays a NaN.
    static V abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static T scalarSqrt(T x) { return __builtin_sqrtf(x); }
};

// Double-precision counterpart of F8: the registers are equally wide, so the alignment stays 32
// bytes while the lane count halves to four.
struct D4
{
    using T = double;
    using V = __m256d;
    static constexpr int lanes = 4;
    static constexpr std::size_t align = 32;
    static V load(const T *p) { return _mm256_loadu_pd(p); }
    static V loadAligned(const T *p) { return _mm256_load_pd(p); }
    static void store(T *p, V v) { _mm256_storeu_pd(p, v); }
    static void storeAligned(T *p, V v) { _mm256_store_pd(p, v); }
    static void stream(T *p, V v) { _mm256_stream_pd(p, v); }
    static void fence() { _mm_sfence(); }
    static V set1(T x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static T scalarSqrt(T x) { return __builtin_sqrt(x); }
};

using OF = Ops<F8>;
using OD = Ops<D4>;

} // namespace

const char *KLib_AVX::getCpuString()
{
    return "AVX";
}

// clang-format off
void KLib_AVX::pow2(double *x, int n) { OD::pow2(x, n); }
void KLib_AVX::pow2(float *x, int n) { OF::pow2(x, n); }
void KLib_AVX::sqrt(double *x, int n) { OD::sqrt(x, n); }
void KLib_AVX::sqrt(float *x, int n) { OF::sqrt(x, n); }
void KLib_AVX::mul(double *d, const double *a, const double *b, int n) { OD::mul(d, a, b, n); }
void KLib_AVX::mul(float *d, const float *a, const float *b, int n) { OF::mul(d, a, b, n); }
void KLib_AVX::mul(double *d, const double *a, int n) { OD::mul(d, a, n); }
void KLib_AVX::mul(float *d, const float *a, int n) { OF::mul(d, a, n); }
void KLib_AVX::mul1(double *d, const double *a, double x, int n) { OD::mul1(d, a, x, n); }
void KLib_AVX::mul1(float *d, const float *a, float x, int n) { OF::mul1(d, a, x, n); }
void KLib_AVX::mul1(double *d, double x, int n) { OD::mul1(d, x, n); }
void KLib_AVX::mul1(float *d, float x, int n) { OF::mul1(d, x, n); }
void KLib_AVX::add(double *d, const double *a, int n) { OD::add(d, a, n); }
void KLib_AVX::add(float *d, const float *a, int n) { OF::add(d, a, n); }
void KLib_AVX::add1(double *d, double x, int n) { OD::add1(d, x, n); }
void KLib_AVX::add1(float *d, float x, int n) { OF::add1(d, x, n); }

void KLib_AVX::mulAdd(double *d, const double *s1, double w1, const double *s2, double w2,
                      const double *s3, double w3, const double *s4, double w4, int n)
{
    OD::mulAdd4(d, s1, w1, s2, w2, s3, w3, s4, w4, n);
}

void KLib_AVX::mulAdd(float *d, const float *s1, float w1, const float *s2, float w2,
                      const float *s3, float w3, const float *s4, float w4, int n)
{
    OF::mulAdd4(d, s1, w1, s2, w2, s3, w3, s4, w4, n);
}

void KLib_AVX::mulAdd(double *d, const double *a, double x, int n) { OD::mulAddScalar(d, a, x, n); }
void KLib_AVX::mulAdd(float *d, const float *a, float x, int n) { OF::mulAddScalar(d, a, x, n); }

void KLib_AVX::mulAdd(double *d, const double *a, const double *b, const double *c, int n)
{
    OD::mulAdd3(d, a, b, c, n);
}

void KLib_AVX::mulAdd(float *d, const float *a, const float *b, const float *c, int n)
{
    OF::mulAdd3(d, a, b, c, n);
}

void KLib_AVX::mulSub(float *d, const float *a, const float *b, const float *c, int n)
{
    OF::mulSub(d, a, b, c, n);
}

void KLib_AVX::max(double *d, const double *a, int n) { OD::max(d, a, n); }
void KLib_AVX::max(float *d, const float *a, int n) { OF::max(d, a, n); }
// In these fold calls the first flag is true for a maximum and false for a minimum, and the second
// is true when magnitudes are compared. The start value is -DBL_MAX and not DBL_MIN, which is the
// smallest positive normal number and would beat an all-negative input.
double KLib_AVX::maxAll(const double *x, int n) { return OD::fold<true, false>(x, n, -DBL_MAX); }
float KLib_AVX::maxAll(const float *x, int n) { return OF::fold<true, false>(x, n, -FLT_MAX); }
// A magnitude is never below zero, so zero can serve as the start value here.
double KLib_AVX::maxAbsAll(const double *x, int n) { return OD::fold<true, true>(x, n, 0.0); }
float KLib_AVX::maxAbsAll(const float *x, int n) { return OF::fold<true, true>(x, n, 0.0f); }
void KLib_AVX::min(double *d, const double *a, int n) { OD::min(d, a, n); }
void KLib_AVX::min(float *d, const float *a, int n) { OF::min(d, a, n); }
double KLib_AVX::minAll(const double *x, int n) { return OD::fold<false, false>(x, n, DBL_MAX); }
float KLib_AVX::minAll(const float *x, int n) { return OF::fold<false, false>(x, n, FLT_MAX); }
double KLib_AVX::minAbsAll(const double *x, int n) { return OD::fold<false, true>(x, n, DBL_MAX); }
float KLib_AVX::minAbsAll(const float *x, int n) { return OF::fold<false, true>(x, n, FLT_MAX); }
// clang-format on

double KLib_AVX::acc(const double *x, int n)
{
    // Adds the four lanes in pairs and s last. Floating-point addition is not associative, so
    // regrouping the terms can change the last bits of the result.
    return OD::acc(x, n, [](const double *l, double s) { return ((l[0] + l[1]) + (l[2] + l[3])) + s; });
}

float KLib_AVX::acc(const float *x, int n)
{
    return OF::acc(x, n, [](const float *l, float s) {
        // Folds the upper four lanes onto the lower four, then adds the odd and the even lanes
        // separately. For lanes 1 to 8 this is (2+6)+(4+8) = 20 plus (1+5)+(3+7) = 16, giving 36
        // before s is added.
        return (((l[1] + l[5]) + (l[3] + l[7])) + ((l[0] + l[4]) + (l[2] + l[6]))) + s;
    });
}

void KLib_AVX::convertInt24ToDouble(double *d, const std::uint8_t *s, int n)
{
    // Each sample lands in the upper three bytes of a 32-bit lane: the lane holds the
    // sample times 2^8, exactly representable, so scaling by 2^-31 gives the root result.
    const __m128i first = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    // The second load starts at byte 8 of the block, so sample 4, at byte 12, is found at index 4.
    // An index of -1 has its top bit set, which makes the shuffle write a zero byte.
    const __m128i second = _mm_setr_epi8(-1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
    // Example: sample 0x400000 sits in its lane as 0x40000000, which is 2^30, and 2^30 * 2^-31 =
    // 0.5. The scalar step gets the same from 2^22 * 2^-23.
    const __m256d scale = _mm256_set1_pd(0x1p-31);
    // n is tested first because a negative value would turn into a huge size in the cast.
    const bool stream = n > 0 && streamDestination(d, std::size_t(n) * sizeof(double), 32);
    // The choice of store is carried by the type of the argument, so put resolves it at compile
    // time and the loop has no branch for it.
    withStreaming(stream, [=](auto streamed) {
        auto put = [](double *p, __m256d v) {
            if constexpr (decltype(streamed)::value)
                _mm256_stream_pd(p, v);
            else
                _mm256_storeu_pd(p, v);
        };
        forEachFromZero<8>(
            n,
            [=](int i) {
                // The index is widened before the multiplication, since i * 3 would overflow an
                // int for very long inputs.
                const std::uint8_t *p = s + std::ptrdiff_t(i) * 3;
                std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                // The three bytes are joined as an unsigned little-endian value, so a set top bit
                // means 2^24 must be taken off: FF FF FF gives 16777215 - 16777216 = -1.
                if (p[2] >= 128)
                    v -= 1 << 24;
                d[i] = v * 0x1p-23;
            },
            [=](int i) {
                // Two loads inside the block's 24 bytes: bytes 0-15 and 8-23.
                const std::uint8_t *p = s + std::ptrdiff_t(i) * 3;
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                // Loading at byte 12, where sample 4 begins, would read four bytes past the block
                // and could run off the end of the source.
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
                put(d + i, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_shuffle_epi8(a, first)), scale));
                put(d + i + 4, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_shuffle_epi8(b, second)), scale));
            });
    });
}

void KLib_AVX::convertFloatToDouble(double *d, const float *s, int n)
{
    // Only the size decides here: the loop below works on aligned destination blocks in both
    // cases, and the streamed and the plain store both need d + i on a 32-byte boundary.
    withStreaming(n > 0 && std::size_t(n) * sizeof(double) >= kStreamBytes, [=](auto streamed) {
        orv::vectormath::forEachAligned<32, 4>(
            d, n, [=](int i) { d[i] = s[i]; },
            [=](int i) {
                const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(s + i));
                if constexpr (decltype(streamed)::value)
                    _mm256_stream_pd(d + i, v);
                else
                    _mm256_store_pd(d + i, v);
            });
    });
}

void KLib_AVX::convertDoubleToFloat(float *d, const double *s, int n)
{
    // Handles the elements outside whole blocks. Like the vector conversion, it rounds to single
    // precision, so values may lose digits.
    auto scalar = [=](int i) { d[i] = static_cast<float>(s[i]); };
    if (n > 0 && std::size_t(n) * sizeof(float) >= kStreamBytes) {
        // Past the caches: whole 32-byte stores of eight floats, streamed.
        orv::vectormath::forEachAligned<32, 8>(d, n, scalar, [=](int i) {
            const __m128 lo = _mm256_cvtpd_ps(_mm256_loadu_pd(s + i));
            const __m128 hi = _mm256_cvtpd_ps(_mm256_loadu_pd(s + i + 4));
            // The cast leaves the upper half of the register undefined; the insert then fills it
            // with hi, so all eight floats are valid when stored.
            _mm256_stream_ps(d + i, _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
        });
        // Orders the streamed stores before any store that follows, such as a flag telling another
        // thread that d is filled.
        _mm_sfence();
        return;
    }
    // Four doubles narrow to one 128-bit register, so blocks of four with 16-byte alignment are
    // enough on this path.
    orv::vectormath::forEachAligned<16, 4>(
        d, n, scalar, [=](int i) { _mm_store_ps(d + i, _mm256_cvtpd_ps(_mm256_loadu_pd(s + i))); });
}

// The outcome for a value outside the 16-bit range depends on its position: 40000 becomes 32767
// inside a block, but 40000 - 65536 = -25536 in the scalar step.
void KLib_AVX::convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n)
{
    // Blocks of eight saturate; the rest keep their low 16 bits.
    const bool stream = n > 0 && streamDestination(d, std::size_t(n) * sizeof(std::int16_t), 16);
    withStreaming(stream, [=](auto streamed) {
        forEachFromZero<8>(
            n, [=](int i) { d[i] = static_cast<std::int16_t>(s[i]); },
            [=](int i) {
                // The pack puts the four values of a below those of b, which keeps the source
                // order.
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 4));
                auto *out = reinterpret_cast<__m128i *>(d + i);
                if constexpr (decltype(streamed)::value)
                    _mm_stream_si128(out, _mm_packs_epi32(a, b));
                else
                    _mm_storeu_si128(out, _mm_packs_epi32(a, b));
            });
    });
}

// Adds the complex product a * b to d. With a = 1+2i, b = 3+4i and d = 0, the real part is 3 - 8 =
// -5 and the imaginary part 4 + 6 = 10. The destinations must not be the input arrays, because the
// scalar step writes dRe[i] before it reads the inputs again for dIm[i].
void KLib_AVX::convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe,
                               const float *bIm, int n)
{
    // Blocks of eight bins: dRe = (aRe*bRe + dRe) - aIm*bIm, dIm = (aRe*bIm + dIm) + aIm*bRe.
    forEachFromZero<8>(
        n,
        [=](int i) {
            // The products are combined before dRe is added, whereas a block adds dRe first, so
            // the last bits can depend on which step handles a bin.
            dRe[i] = (aRe[i] * bRe[i] - aIm[i] * bIm[i]) + dRe[i];
            dIm[i] = (aIm[i] * bRe[i] + aRe[i] * bIm[i]) + dIm[i];
        },
        [=](int i) {
            const __m256 ar = _mm256_loadu_ps(aRe + i), ai = _mm256_loadu_ps(aIm + i);
            const __m256 br = _mm256_loadu_ps(bRe + i), bi = _mm256_loadu_ps(bIm + i);
            const __m256 re = _mm256_add_ps(_mm256_mul_ps(ar, br), _mm256_loadu_ps(dRe + i));
            _mm256_storeu_ps(dRe + i, _mm256_sub_ps(re, _mm256_mul_ps(ai, bi)));
            const __m256 im = _mm256_add_ps(_mm256_mul_ps(ar, bi), _mm256_loadu_ps(dIm + i));
            _mm256_storeu_ps(dIm + i, _mm256_add_ps(im, _mm256_mul_ps(ai, br)));
        });
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
