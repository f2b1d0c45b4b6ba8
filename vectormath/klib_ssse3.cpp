#include "vectormath/klib_ssse3.h"

#include <immintrin.h>

// clang does not know GCC's target pragma; its attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse3")
#endif

#include "vectormath/klib_loops_p.h"

using orv::vectormath::leadingCount;

const char *KLib_SSSE3::getCpuString()
{
    return "SSSE3";
}

// s + (L0 + L1); the lanes take only the first 2*floor(m/4) of the m elements after the
// leading ones, the others are added one by one.
double KLib_SSSE3::acc(const double *x, int n)
{
    double s = 0;
    int i = 0;
    const int lead = leadingCount<16>(x, n);
    for (; i < lead; ++i)
        s = s + x[i];
    const int m = n - i;
    const int vectorEnd = i + 2 * (m / 4);
    __m128d sum = _mm_setzero_pd();
    for (; i + 16 <= vectorEnd; i += 16) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            sum = _mm_add_pd(sum, _mm_load_pd(x + i + 2 * k));
    }
    for (; i + 2 <= vectorEnd; i += 2)
        sum = _mm_add_pd(sum, _mm_load_pd(x + i));
    double r = s + _mm_cvtsd_f64(_mm_hadd_pd(sum, sum));
    for (; i < n; ++i)
        r = r + x[i];
    return r;
}

// s + ((L0 + L1) + (L2 + L3)).
float KLib_SSSE3::acc(const float *x, int n)
{
    float s = 0;
    int i = 0;
    const int lead = leadingCount<16>(x, n);
    for (; i < lead; ++i)
        s = s + x[i];
    __m128 sum = _mm_setzero_ps();
    for (; i + 32 <= n; i += 32) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            sum = _mm_add_ps(sum, _mm_load_ps(x + i + 4 * k));
    }
    for (; i + 4 <= n; i += 4)
        sum = _mm_add_ps(sum, _mm_load_ps(x + i));
    sum = _mm_hadd_ps(sum, sum);
    sum = _mm_hadd_ps(sum, sum);
    float r = s + _mm_cvtss_f32(sum);
    for (; i < n; ++i)
        r = r + x[i];
    return r;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
