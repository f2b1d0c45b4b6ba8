#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Exported from the program: modules loaded at run time resolve the family from it.
#define ORV_KLIB_EXPORT [[gnu::visibility("default")]]

// Vector maths on audio buffers. The root class runs every operation in portable scalar
// code; each derived class replaces some operations with code for one instruction-set
// extension. Objects carry no state: one object serves any number of threads.
//
// Array routines take the destination first, then the sources, then scalars, and the
// count last; a count of zero or less does nothing. Arrays need no alignment. The order
// of the virtual functions below is the layout of the virtual table and must not change.
class alignas(32) ORV_KLIB_EXPORT KLib
{
public:
    enum CpuType {
        CpuType_386 = 0,
        CpuType_SSE = 1,
        CpuType_SSE2 = 2,
        CpuType_SSE3 = 3,
        CpuType_SSSE3 = 4,
        CpuType_SSE41 = 5,
        CpuType_SSE42 = 6,
        CpuType_AVX = 7,
        CpuType_AVX2 = 8,
        CpuType_AVX512 = 9,
    };

    // The processor level, detected on the first call and cached for the process.
    static CpuType getCpuType();
    // A new object of the most capable class the processor allows, at most at level
    // maxCpuType. The caller deletes it; null when the allocation fails.
    static KLib *create(int maxCpuType);
    // The process's shared instance: the same object while any holder keeps a reference.
    static std::shared_ptr<KLib> getInstance();

    static void *operator new(std::size_t size) noexcept;
    static void *operator new[](std::size_t size) noexcept;
    static void *operator new(std::size_t size, void *where) noexcept;
    static void *operator new[](std::size_t size, void *where) noexcept;
    static void operator delete(void *p) noexcept;
    static void operator delete[](void *p) noexcept;
    static void operator delete(void *p, void *where) noexcept;
    static void operator delete[](void *p, void *where) noexcept;

    virtual const char *getCpuString();
    virtual ~KLib();

    virtual void pow2(double *x, int n);
    virtual void pow2(float *x, int n);
    virtual void sqrt(double *x, int n);
    virtual void sqrt(float *x, int n);
    virtual void mul(double *d, const double *a, const double *b, int n);
    virtual void mul(float *d, const float *a, const float *b, int n);
    virtual void mul(double *d, const double *a, int n);
    virtual void mul(float *d, const float *a, int n);
    virtual void mul1(double *d, const double *a, double x, int n);
    virtual void mul1(float *d, const float *a, float x, int n);
    virtual void mul1(double *d, double x, int n);
    virtual void mul1(float *d, float x, int n);
    virtual void add(double *d, const double *a, int n);
    virtual void add(float *d, const float *a, int n);
    virtual void add1(double *d, double x, int n);
    virtual void add1(float *d, float x, int n);
    virtual void mulAdd(double *d, const double *s1, double w1, const double *s2, double w2, const double *s3,
                        double w3, const double *s4, double w4, int n);
    virtual void mulAdd(float *d, const float *s1, float w1, const float *s2, float w2, const float *s3, float w3,
                        const float *s4, float w4, int n);
    virtual void mulAdd(double *d, const double *a, double x, int n);
    virtual void mulAdd(float *d, const float *a, float x, int n);
    virtual void mulAdd(double *d, const double *a, const double *b, const double *c, int n);
    virtual void mulAdd(float *d, const float *a, const float *b, const float *c, int n);
    virtual void mulSub(double *d, const double *a, const double *b, const double *c, int n);
    virtual void mulSub(float *d, const float *a, const float *b, const float *c, int n);
    virtual void max(double *d, const double *a, int n);
    virtual void max(float *d, const float *a, int n);
    virtual double maxAll(const double *x, int n);
    virtual float maxAll(const float *x, int n);
    virtual double maxAbsAll(const double *x, int n);
    virtual float maxAbsAll(const float *x, int n);
    virtual void min(double *d, const double *a, int n);
    virtual void min(float *d, const float *a, int n);
    virtual double minAll(const double *x, int n);
    virtual float minAll(const float *x, int n);
    virtual double minAbsAll(const double *x, int n);
    virtual float minAbsAll(const float *x, int n);
    virtual double acc(const double *x, int n);
    virtual float acc(const float *x, int n);
    virtual void clamp(double *x, double lo, double hi, int n);
    virtual void clamp(float *x, float lo, float hi, int n);
    virtual void convertInt16ToDouble(double *d, const std::int16_t *s, int n);
    virtual void convertInt24ToDouble(double *d, const std::uint8_t *s, int n);
    virtual void convertFloatToDouble(double *d, const float *s, int n);
    virtual void convertDoubleToFloat(float *d, const double *s, int n);
    virtual void convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n);
    virtual void deinterleave(float *const *dst, const float *src, int channels, int frames);
    virtual void deinterleave(double *const *dst, const float *src, int channels, int frames);
    virtual void deinterleave(float *const *dst, const double *src, int channels, int frames);
    virtual void deinterleave(double *const *dst, const double *src, int channels, int frames);
    virtual void deinterleaveAdd(float *const *dst, const float *src, int channels, int frames);
    virtual void deinterleaveAdd(double *const *dst, const float *src, int channels, int frames);
    virtual void deinterleaveAdd(float *const *dst, const double *src, int channels, int frames);
    virtual void deinterleaveAdd(double *const *dst, const double *src, int channels, int frames);
    virtual void deinterleaveMul(float *const *dst, const float *src, float g, int channels, int frames);
    virtual void deinterleaveMul(double *const *dst, const float *src, double g, int channels, int frames);
    virtual void deinterleaveMul(float *const *dst, const double *src, float g, int channels, int frames);
    virtual void deinterleaveMul(double *const *dst, const double *src, double g, int channels, int frames);
    virtual void interleave(float *dst, const float *const *src, int channels, int frames);
    virtual void interleave(double *dst, const float *const *src, int channels, int frames);
    virtual void interleave(float *dst, const double *const *src, int channels, int frames);
    virtual void interleave(double *dst, const double *const *src, int channels, int frames);
    virtual void interleaveAdd(float *dst, const float *const *src, int channels, int frames);
    virtual void interleaveAdd(double *dst, const float *const *src, int channels, int frames);
    virtual void interleaveAdd(float *dst, const double *const *src, int channels, int frames);
    virtual void interleaveAdd(double *dst, const double *const *src, int channels, int frames);
    virtual bool isSilent(const double *const *x, int channels, int frames);
    virtual bool isSilent(const float *const *x, int channels, int frames);
    virtual bool isSilent(const double *x, int n);
    virtual bool isSilent(const float *x, int n);
    virtual void convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe,
                                 const float *bIm, int n);
};
