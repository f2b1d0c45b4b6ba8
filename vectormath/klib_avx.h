/*
 * Declares the AVX level of a class family in which each level derives from the one before and
 * overrides what wider registers can speed up; operations not overridden here are inherited from
 * KLib_SSSE3. Declaring one overload of a name hides the base class overloads of that name, so the
 * using-declarations bring them back, and an override with the same signature still takes
 * precedence. The methods may only be called where the processor and the operating system support
 * AVX.
 */
#pragma once

#include "vectormath/klib_ssse3.h"

// 256-bit AVX code for the element-wise arithmetic, the reductions, the conversions and
// the complex multiply-accumulate.
class ORV_KLIB_EXPORT KLib_AVX : public KLib_SSSE3
{
public:
    using KLib_SSSE3::acc;
    using KLib_SSSE3::add;
    using KLib_SSSE3::add1;
    using KLib_SSSE3::convertDoubleToFloat;
    using KLib_SSSE3::convertFloatToDouble;
    using KLib_SSSE3::convertInt24ToDouble;
    using KLib_SSSE3::convertInt32ToInt16;
    using KLib_SSSE3::convolveCombine;
    using KLib_SSSE3::max;
    using KLib_SSSE3::maxAbsAll;
    using KLib_SSSE3::maxAll;
    using KLib_SSSE3::min;
    using KLib_SSSE3::minAbsAll;
    using KLib_SSSE3::minAll;
    using KLib_SSSE3::mul;
    using KLib_SSSE3::mul1;
    using KLib_SSSE3::mulAdd;
    using KLib_SSSE3::mulSub;
    using KLib_SSSE3::pow2;
    using KLib_SSSE3::sqrt;

    // Returns a string literal, which the caller must not free.
    const char *getCpuString() override;
    void pow2(double *x, int n) override;
    void pow2(float *x, int n) override;
    void sqrt(double *x, int n) override;
    void sqrt(float *x, int n) override;
    void mul(double *d, const double *a, const double *b, int n) override;
    void mul(float *d, const float *a, const float *b, int n) override;
    // Overloads without a second source array take d as the only other array argument.
    void mul(double *d, const double *a, int n) override;
    void mul(float *d, const float *a, int n) override;
    void mul1(double *d, const double *a, double x, int n) override;
    void mul1(float *d, const float *a, float x, int n) override;
    void mul1(double *d, double x, int n) override;
    void mul1(float *d, float x, int n) override;
    void add(double *d, const double *a, int n) override;
    void add(float *d, const float *a, int n) override;
    void add1(double *d, double x, int n) override;
    void add1(float *d, float x, int n) override;
    // Four sources, each followed by its own weight; the order of the pairs must be kept when
    // calling.
    void mulAdd(double *d, const double *s1, double w1, const double *s2, double w2, const double *s3, double w3,
                const double *s4, double w4, int n) override;
    void mulAdd(float *d, const float *s1, float w1, const float *s2, float w2, const float *s3, float w3,
                const float *s4, float w4, int n) override;
    void mulAdd(double *d, const double *a, double x, int n) override;
    void mulAdd(float *d, const float *a, float x, int n) override;
    void mulAdd(double *d, const double *a, const double *b, const double *c, int n) override;
    void mulAdd(float *d, const float *a, const float *b, const float *c, int n) override;
    // Only single precision is overridden at this level.
    void mulSub(float *d, const float *a, const float *b, const float *c, int n) override;
    void max(double *d, const double *a, int n) override;
    void max(float *d, const float *a, int n) override;
    // The search starts from the lowest finite value, so negative inputs are handled like positive
    // ones.
    double maxAll(const double *x, int n) override;
    float maxAll(const float *x, int n) override;
    double maxAbsAll(const double *x, int n) override;
    float maxAbsAll(const float *x, int n) override;
    void min(double *d, const double *a, int n) override;
    void min(float *d, const float *a, int n) override;
    double minAll(const double *x, int n) override;
    float minAll(const float *x, int n) override;
    double minAbsAll(const double *x, int n) override;
    float minAbsAll(const float *x, int n) override;
    // Lane sums are combined in a fixed order, so rounding may differ from a plain left-to-right
    // sum.
    double acc(const double *x, int n) override;
    float acc(const float *x, int n) override;
    // s holds three bytes per sample, so n samples take 3 * n bytes, and full scale maps to -1.0
    // up to just below 1.0.
    void convertInt24ToDouble(double *d, const std::uint8_t *s, int n) override;
    void convertFloatToDouble(double *d, const float *s, int n) override;
    void convertDoubleToFloat(float *d, const double *s, int n) override;
    // Values are expected to fit 16 bits; others saturate or wrap depending on their position.
    void convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n) override;
    // Accumulates into dRe and dIm, so both must hold valid values before the first call.
    void convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe, const float *bIm,
                         int n) override;
};
