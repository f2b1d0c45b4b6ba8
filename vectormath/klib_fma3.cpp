/*
 * Computes x*a + d, a*b + c, a*b - c and a complex multiply-accumulate on 256-bit vectors with
 * fused instructions. Each arithmetic method gives forEachFromZero two lambdas, one for a whole
 * block at index i and one for a single element of the tail. Blocks start at index 0 and use
 * unaligned loads and stores, so the arrays need no vector alignment. The methods keep no state,
 * and the CPU must support AVX and FMA before they are called.
 */
#include "vectormath/klib_fma3.h"

#include <immintrin.h>

// clang does not know GCC's target pragma; its attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx,fma")
#endif

#include "vectormath/klib_loops_p.h"

// The first 8*floor(n/8) floats or 4*floor(n/4) doubles are fused (one rounding), the rest
// use the root class's separate multiply and add.

using orv::vectormath::forEachFromZero;

const char *KLib_FMA3::getCpuString()
{
    return "FMA3";
}

// With n = 10 the blocks start at 0 and 4, and elements 8 and 9 go through the scalar lambda; n <=
// 0 touches nothing.
void KLib_FMA3::mulAdd(double *d, const double *a, double x, int n)
{
    const __m256d vx = _mm256_set1_pd(x);
    forEachFromZero<4>(
        n, [=](int i) { d[i] = x * a[i] + d[i]; },
        [=](int i) { _mm256_storeu_pd(d + i, _mm256_fmadd_pd(_mm256_loadu_pd(a + i), vx, _mm256_loadu_pd(d + i))); });
}

void KLib_FMA3::mulAdd(float *d, const float *a, float x, int n)
{
    const __m256 vx = _mm256_set1_ps(x);
    forEachFromZero<8>(
        n, [=](int i) { d[i] = x * a[i] + d[i]; },
        [=](int i) { _mm256_storeu_ps(d + i, _mm256_fmadd_ps(_mm256_loadu_ps(a + i), vx, _mm256_loadu_ps(d + i))); });
}

void KLib_FMA3::mulAdd(double *d, const double *a, const double *b, const double *c, int n)
{
    forEachFromZero<4>(
        n, [=](int i) { d[i] = a[i] * b[i] + c[i]; },
        [=](int i) {
            // The three sources are loaded before the store, so d may be the same array as a, b or
            // c.
            _mm256_storeu_pd(d + i,
                             _mm256_fmadd_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i), _mm256_loadu_pd(c + i)));
        });
}

void KLib_FMA3::mulAdd(float *d, const float *a, const float *b, const float *c, int n)
{
    forEachFromZero<8>(
        n, [=](int i) { d[i] = a[i] * b[i] + c[i]; },
        [=](int i) {
            _mm256_storeu_ps(d + i,
                             _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), _mm256_loadu_ps(c + i)));
        });
}

// One rounding keeps low product bits: for a = b = 1 + 2^-12 and c = 1 + 2^-11 a block yields
// 2^-24, while rounding the product to float first would yield 0.
void KLib_FMA3::mulSub(float *d, const float *a, const float *b, const float *c, int n)
{
    forEachFromZero<8>(
        n, [=](int i) { d[i] = a[i] * b[i] - c[i]; },
        [=](int i) {
            _mm256_storeu_ps(d + i,
                             _mm256_fmsub_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), _mm256_loadu_ps(c + i)));
        });
}

void KLib_FMA3::convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe,
                                const float *bIm, int n)
{
    // Blocks of eight bins: t = fma(aRe, bRe, dRe), dRe = t - aIm*bIm (fused);
    // u = fma(aRe, bIm, dIm), dIm = u + aIm*bRe (fused).
    forEachFromZero<8>(
        n,
        [=](int i) {
            // dRe[i] is written before the next statement reads aRe[i] and bRe[i], so dRe must not
            // share storage with the inputs.
            dRe[i] = (aRe[i] * bRe[i] - aIm[i] * bIm[i]) + dRe[i];
            dIm[i] = (aIm[i] * bRe[i] + aRe[i] * bIm[i]) + dIm[i];
        },
        [=](int i) {
            const __m256 ar = _mm256_loadu_ps(aRe + i), ai = _mm256_loadu_ps(aIm + i);
            const __m256 br = _mm256_loadu_ps(bRe + i), bi = _mm256_loadu_ps(bIm + i);
            const __m256 t = _mm256_fmadd_ps(ar, br, _mm256_loadu_ps(dRe + i));
            _mm256_storeu_ps(dRe + i, _mm256_fnmadd_ps(ai, bi, t));
            const __m256 u = _mm256_fmadd_ps(ar, bi, _mm256_loadu_ps(dIm + i));
            _mm256_storeu_ps(dIm + i, _mm256_fmadd_ps(ai, br, u));
        });
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
