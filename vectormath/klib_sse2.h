/*
 * Declares the SSE2 layer over KLib: callers holding a KLib pointer or reference reach these
 * versions through virtual calls. In each arithmetic method n counts elements, not bytes, and n <=
 * 0 leaves the destination untouched. The using declarations keep base overloads visible that an
 * override of the same name would hide. The class adds no data members.
 */
#pragma once

#include "vectormath/klib.h"

// 128-bit SSE2 code for the element-wise arithmetic, the reductions, the 16-bit
// conversions and the complex multiply-accumulate.
class ORV_KLIB_EXPORT KLib_SSE2 : public KLib
{
public:
    using KLib::acc;
    using KLib::add;
    using KLib::add1;
    using KLib::convertInt16ToDouble;
    using KLib::convertInt32ToInt16;
    using KLib::convolveCombine;
    using KLib::max;
    using KLib::maxAbsAll;
    using KLib::maxAll;
    using KLib::min;
    using KLib::minAbsAll;
    using KLib::minAll;
    using KLib::mul;
    using KLib::mul1;
    using KLib::mulAdd;
    using KLib::mulSub;
    using KLib::pow2;
    using KLib::sqrt;

    const char *getCpuString() override;
    void pow2(double *x, int n) override;
    void pow2(float *x, int n) override;
    void sqrt(double *x, int n) override;
    // Negative elements become NaN; nothing is reported to the caller.
    void sqrt(float *x, int n) override;
    void mul(double *d, const double *a, const double *b, int n) override;
    void mul(float *d, const float *a, const float *b, int n) override;
    // Multiplies into d, unlike the overload with two sources, whose destination may be
    // uninitialised.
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
    // Adds four weighted sources to d in one pass, so d is loaded and stored once per element
    // instead of four times.
    void mulAdd(double *d, const double *s1, double w1, const double *s2, double w2, const double *s3, double w3,
                const double *s4, double w4, int n) override;
    void mulAdd(float *d, const float *s1, float w1, const float *s2, float w2, const float *s3, float w3,
                const float *s4, float w4, int n) override;
    void mulAdd(double *d, const double *a, double x, int n) override;
    void mulAdd(float *d, const float *a, float x, int n) override;
    void mulAdd(double *d, const double *a, const double *b, const double *c, int n) override;
    void mulAdd(float *d, const float *a, const float *b, const float *c, int n) override;
    void mulSub(float *d, const float *a, const float *b, const float *c, int n) override;
    void max(double *d, const double *a, int n) override;
    void max(float *d, const float *a, int n) override;
    // Returns the lowest finite value for an empty array. A NaN discards the maximum gathered
    // before it in its lane, so inputs should be free of NaN.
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
    // Plain summation without error compensation; the same values at another alignment may differ
    // in the last bits.
    double acc(const double *x, int n) override;
    float acc(const float *x, int n) override;
    // Maps samples to the range from -1.0 up to, but not including, 1.0. d needs room for n
    // doubles, four times the bytes of s.
    void convertInt16ToDouble(double *d, const std::int16_t *s, int n) override;
    // Inputs should lie within -32768..32767; outside it the result depends on whether the element
    // falls in a block of eight or in the tail.
    void convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n) override;
    // Accumulates into dRe and dIm, so clear them before the first call of a sum. They must not
    // overlap the inputs or each other.
    void convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe, const float *bIm,
                         int n) override;
};
