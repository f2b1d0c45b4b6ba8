#pragma once

#include "vectormath/klib_fma3.h"

// 256-bit integer code for the 16-bit sample conversion.
class ORV_KLIB_EXPORT KLib_AVX2 : public KLib_FMA3
{
public:
    using KLib_FMA3::convertInt16ToDouble;

    const char *getCpuString() override;
    void convertInt16ToDouble(double *d, const std::int16_t *s, int n) override;
};
