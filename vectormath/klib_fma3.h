/*
 * Declares the class that replaces the multiply-add family of KLib_AVX with fused versions and
 * inherits everything else. The using declarations matter because an override hides the base
 * overloads of the same name.
 */
#pragma once

#include "vectormath/klib_avx.h"

// Fused multiply-adds for the blocks of whole vectors.
class ORV_KLIB_EXPORT KLib_FMA3 : public KLib_AVX
{
public:
    using KLib_AVX::convolveCombine;
    using KLib_AVX::mulAdd;
    using KLib_AVX::mulSub;

    const char *getCpuString() override;
    // d is addend and destination at once, so it must hold valid values on entry.
    void mulAdd(double *d, const double *a, double x, int n) override;
    void mulAdd(float *d, const float *a, float x, int n) override;
    void mulAdd(double *d, const double *a, const double *b, const double *c, int n) override;
    void mulAdd(float *d, const float *a, const float *b, const float *c, int n) override;
    void mulSub(float *d, const float *a, const float *b, const float *c, int n) override;
    void convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe, const float *bIm,
                         int n) override;
};
