#pragma once

#include "vectormath/klib_sse2.h"

// Sums with the horizontal additions of SSE3.
class ORV_KLIB_EXPORT KLib_SSSE3 : public KLib_SSE2
{
public:
    using KLib_SSE2::acc;

    const char *getCpuString() override;
    double acc(const double *x, int n) override;
    float acc(const float *x, int n) override;
};
