#include "vectormath/klib_avx2.h"

#include <immintrin.h>

// clang does not know GCC's target pragma; its attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "vectormath/klib_loops_p.h"

const char *KLib_AVX2::getCpuString()
{
    return "AVX2";
}

void KLib_AVX2::convertInt16ToDouble(double *d, const std::int16_t *s, int n)
{
    // 16 samples per block: widen to 32 bits, to single precision, scale by 2^-15 (exact
    // for every 16-bit value), widen to double.
    const __m256 scale = _mm256_set1_ps(0x1p-15f);
    // The check on n keeps a negative count from becoming a huge byte size.
    const bool stream = n > 0 && orv::vectormath::streamDestination(d, std::size_t(n) * sizeof(double), 32);
    orv::vectormath::withStreaming(stream, [=](auto streamed) {
        auto put = [](double *p, __m256d v) {
            if constexpr (decltype(streamed)::value)
                _mm256_stream_pd(p, v);
            else
                _mm256_storeu_pd(p, v);
        };
        orv::vectormath::forEachFromZero<16>(
            n, [=](int i) { d[i] = s[i] * 0x1p-15; },
            [=](int i) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
                // Samples 0 to 7 go through lo and 8 to 15 through hi. For example, 16384 becomes
                // 0.5 and -32768 becomes -1.0.
                const __m256 lo = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(v))),
                                                scale);
                const __m256 hi = _mm256_mul_ps(
                    _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1))), scale);
                put(d + i, _mm256_cvtps_pd(_mm256_castps256_ps128(lo)));
                put(d + i + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(lo, 1)));
                put(d + i + 8, _mm256_cvtps_pd(_mm256_castps256_ps128(hi)));
                put(d + i + 12, _mm256_cvtps_pd(_mm256_extractf128_ps(hi, 1)));
            });
    });
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
