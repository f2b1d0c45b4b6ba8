/*
 * Supplies the portable scalar form of the KLib operations, which serves processors without a
 * matching derived class and whatever a derived class leaves unreplaced. It also decides how
 * objects come to exist: getInstance hands out one shared object, made by create from the detected
 * processor level and the FMA report, in memory from the class's own aligned allocator. The array
 * routines are plain loops over caller-owned buffers and keep no state between calls. Channel
 * routines pass their work to two templates selected by ChannelOp, and the silence tests share one
 * helper. The only mutable state here is the lock and weak reference inside getInstance.
 */
#include "vectormath/klib.h"

#include "vectormath/cpudetection.h"
#include "vectormath/klib_channels_p.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Must match alignas(32) on KLib and stay a power of two, since the rounding below uses it as a
// bit mask.
constexpr std::size_t kAlignment = 32;
// Compared with squared samples, so the amplitude limit is its root, 1.6e-5. One 16-bit step,
// 2^-15 or about 3.05e-5, is sound; one 24-bit step, 2^-23, is silence.
constexpr double kSilenceDouble = 2.56e-10;
constexpr float kSilenceFloat = 2.56e-10f;

void *alignedAllocate(std::size_t size) noexcept
{
    // Without this test the addition below could wrap to a small number and yield a block shorter
    // than requested. Sizes that do fit round up: 33 becomes 64, and 0 becomes 32.
    if (size > SIZE_MAX - kAlignment)
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = size == 0 ? kAlignment : (size + kAlignment - 1) & ~(kAlignment - 1);
    return std::aligned_alloc(kAlignment, rounded);
}

// A NaN sample counts as silent: the test whether its square exceeds the threshold fails.
template<typename T>
bool silent(const T *x, int n, T threshold)
{
    // Squaring removes the sign, so no absolute value is needed. The scan ends at the first loud
    // sample; a square equal to the threshold is still silent.
    for (int i = 0; i < n; ++i)
        if (x[i] * x[i] > threshold)
            return false;
    // Also reached when n is zero or negative: an empty buffer is silent.
    return true;
}

} // namespace

using orv::vectormath::ChannelOp;
using orv::vectormath::deinterleaveChannels;
using orv::vectormath::interleaveChannels;

KLib::CpuType KLib::getCpuType()
{
    return orv::vectormath::cachedCpuType();
}

// The processor level and maxCpuType must both reach a class's level for it to be chosen. With a
// cap of 7, an AVX2 processor with FMA gets KLib_AVX; a cap below 2 gives this scalar class.
KLib *KLib::create(int maxCpuType)
{
    // The FMA report is read from this source on each call, whereas the level comes from the
    // cache.
    const auto &source = orv::vectormath::currentCpuIdSource();
    return orv::vectormath::createForLevel(getCpuType(), maxCpuType, orv::vectormath::reportsFma(source));
}

std::shared_ptr<KLib> KLib::getInstance()
{
    // Sample readers call this from worker threads; the slot is read and replaced under one lock.
    static std::mutex mutex;
    // A weak reference lets the object die with its last holder; the next call then builds a new
    // one. A shared_ptr here would keep it until the process ends.
    static std::weak_ptr<KLib> slot;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::shared_ptr<KLib> existing = slot.lock())
        return existing;
    // INT_MAX means no cap, so the processor alone decides.
    KLib *object = create(INT_MAX);
    if (!object)
        return {};
    // When the control block can't be allocated, shared_ptr deletes the object and throws.
    std::shared_ptr<KLib> instance(object, [](KLib *p) { delete p; });
    // Stored before the lock is released, so a waiting thread finds this object instead of
    // creating a second.
    slot = instance;
    return instance;
}

// Being noexcept, it reports failure as null, and the new expression then yields null without
// running the constructor. That is why getInstance tests the pointer instead of catching an
// exception. Derived classes inherit this allocator.
void *KLib::operator new(std::size_t size) noexcept
{
    return alignedAllocate(size);
}

void *KLib::operator new[](std::size_t size) noexcept
{
    return alignedAllocate(size);
}

// The class's own operator new hides the global placement form, so it has to be declared again.
// The caller provides storage aligned to 32 bytes.
void *KLib::operator new(std::size_t, void *where) noexcept
{
    return where;
}

void *KLib::operator new[](std::size_t, void *where) noexcept
{
    return where;
}

// Pairs with aligned_alloc, whose blocks are released by free; a null pointer is accepted.
// Changing the allocator means changing both sides.
void KLib::operator delete(void *p) noexcept
{
    std::free(p);
}

void KLib::operator delete[](void *p) noexcept
{
    std::free(p);
}

// Called only if a constructor throws during placement new. The storage belongs to the caller, so
// nothing is released.
void KLib::operator delete(void *, void *) noexcept {}

void KLib::operator delete[](void *, void *) noexcept {}

const char *KLib::getCpuString()
{
    return "386";
}

// Virtual, so the deleter in getInstance can destroy a derived object through a KLib pointer.
KLib::~KLib() {}

// Squares each element in place, so 3 becomes 9; it does not raise two to a power.
void KLib::pow2(double *x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = x[i] * x[i];
}

void KLib::pow2(float *x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = x[i] * x[i];
}

// Negative input gives NaN; there is no clamping to zero.
void KLib::sqrt(double *x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::sqrt(x[i]);
}

void KLib::sqrt(float *x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::sqrt(x[i]);
}

// In this loop d may be the same array as a or b, since each element is read before it is written.
// A destination shifted forward into a source would overwrite values still to be read.
void KLib::mul(double *d, const double *a, const double *b, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i];
}

void KLib::mul(float *d, const float *a, const float *b, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i];
}

// The destination is also the second factor, so its old contents must be valid.
void KLib::mul(double *d, const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * d[i];
}

void KLib::mul(float *d, const float *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * d[i];
}

void KLib::mul1(double *d, const double *a, double x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * a[i];
}

void KLib::mul1(float *d, const float *a, float x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * a[i];
}

void KLib::mul1(double *d, double x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * d[i];
}

void KLib::mul1(float *d, float x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * d[i];
}

void KLib::add(double *d, const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] + d[i];
}

void KLib::add(float *d, const float *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] + d[i];
}

void KLib::add1(double *d, double x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x + d[i];
}

void KLib::add1(float *d, float x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x + d[i];
}

// Mixes four weighted sources into d. The brackets fix the order of additions, with the old d
// last; regrouping can change the rounding. With weights of 0.25, sources 1, 2, 3, 4 and d at 10,
// the result is 2.5 + 10 = 12.5.
void KLib::mulAdd(double *d, const double *s1, double w1, const double *s2, double w2, const double *s3, double w3,
                  const double *s4, double w4, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = (((w1 * s1[i] + w2 * s2[i]) + w3 * s3[i]) + w4 * s4[i]) + d[i];
}

void KLib::mulAdd(float *d, const float *s1, float w1, const float *s2, float w2, const float *s3, float w3,
                  const float *s4, float w4, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = (((w1 * s1[i] + w2 * s2[i]) + w3 * s3[i]) + w4 * s4[i]) + d[i];
}

// Accumulates into d: x = 0.5, a = 4 and d = 1 give 3.
void KLib::mulAdd(double *d, const double *a, double x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * a[i] + d[i];
}

void KLib::mulAdd(float *d, const float *a, float x, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = x * a[i] + d[i];
}

// Unlike the overloads above, this one overwrites d; the addend is c.
void KLib::mulAdd(double *d, const double *a, const double *b, const double *c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i] + c[i];
}

void KLib::mulAdd(float *d, const float *a, const float *b, const float *c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i] + c[i];
}

// Subtracts c from the product: 2 * 3 - 1 gives 5.
void KLib::mulSub(double *d, const double *a, const double *b, const double *c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i] - c[i];
}

void KLib::mulSub(float *d, const float *a, const float *b, const float *c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = a[i] * b[i] - c[i];
}

// A comparison with NaN is false and selects a[i], so a NaN in d is replaced, while one in a is
// taken over.
void KLib::max(double *d, const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = d[i] > a[i] ? d[i] : a[i];
}

void KLib::max(float *d, const float *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = d[i] > a[i] ? d[i] : a[i];
}

double KLib::maxAll(const double *x, int n)
{
    if (n < 1)
        return -DBL_MAX; // no element to read: the vector classes' start value
    // Starting from the first element, not from zero, keeps the result right for all-negative
    // input.
    double r = x[0];
    for (int i = 1; i < n; ++i)
        r = r > x[i] ? r : x[i];
    return r;
}

float KLib::maxAll(const float *x, int n)
{
    if (n < 1)
        return -FLT_MAX; // no element to read: the vector classes' start value
    float r = x[0];
    for (int i = 1; i < n; ++i)
        r = r > x[i] ? r : x[i];
    return r;
}

// Gives the peak magnitude: -3 and 2 yield 3.
double KLib::maxAbsAll(const double *x, int n)
{
    if (n < 1)
        return 0; // no element to read: the vector classes' start value
    double r = std::fabs(x[0]);
    for (int i = 1; i < n; ++i) {
        const double v = std::fabs(x[i]);
        r = r > v ? r : v;
    }
    return r;
}

float KLib::maxAbsAll(const float *x, int n)
{
    if (n < 1)
        return 0; // no element to read: the vector classes' start value
    float r = std::fabs(x[0]);
    for (int i = 1; i < n; ++i) {
        const float v = std::fabs(x[i]);
        r = r > v ? r : v;
    }
    return r;
}

void KLib::min(double *d, const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = d[i] < a[i] ? d[i] : a[i];
}

void KLib::min(float *d, const float *a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = d[i] < a[i] ? d[i] : a[i];
}

// A false comparison takes x[i], so operand order matters for NaN: 1, NaN, 5 yields 5.
double KLib::minAll(const double *x, int n)
{
    if (n < 1)
        return DBL_MAX; // no element to read: the vector classes' start value
    double r = x[0];
    for (int i = 1; i < n; ++i)
        r = r < x[i] ? r : x[i];
    return r;
}

// Here a false comparison keeps r, unlike the double overload: 1, NaN, 5 yields 1, while a NaN in
// first place remains to the end.
float KLib::minAll(const float *x, int n)
{
    if (n < 1)
        return FLT_MAX; // no element to read: the vector classes' start value
    float r = x[0];
    for (int i = 1; i < n; ++i)
        r = x[i] < r ? x[i] : r;
    return r;
}

double KLib::minAbsAll(const double *x, int n)
{
    if (n < 1)
        return DBL_MAX; // no element to read: the vector classes' start value
    double r = std::fabs(x[0]);
    for (int i = 1; i < n; ++i) {
        const double v = std::fabs(x[i]);
        r = r < v ? r : v;
    }
    return r;
}

// Keeps r on a false comparison, as the float minAll does.
float KLib::minAbsAll(const float *x, int n)
{
    if (n < 1)
        return FLT_MAX; // no element to read: the vector classes' start value
    float r = std::fabs(x[0]);
    for (int i = 1; i < n; ++i) {
        const float v = std::fabs(x[i]);
        r = v < r ? v : r;
    }
    return r;
}

double KLib::acc(const double *x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s = s + x[i];
    return s;
}

// The running sum stays in float, so small terms can vanish: at 16777216, adding 1 changes
// nothing.
float KLib::acc(const float *x, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i)
        s = s + x[i];
    return s;
}

// NaN fails both comparisons and passes through unchanged; infinities become the nearer bound.
void KLib::clamp(double *x, double lo, double hi, int n)
{
    for (int i = 0; i < n; ++i) {
        if (x[i] < lo)
            x[i] = lo;
        else if (x[i] > hi)
            x[i] = hi;
    }
}

void KLib::clamp(float *x, float lo, float hi, int n)
{
    for (int i = 0; i < n; ++i) {
        if (x[i] < lo)
            x[i] = lo;
        else if (x[i] > hi)
            x[i] = hi;
    }
}

// Scales by 2^-15, exactly in double: -32768 becomes -1.0, and 32767 stays just below 1.0.
void KLib::convertInt16ToDouble(double *d, const std::int16_t *s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = s[i] * 0x1p-15;
}

void KLib::convertInt24ToDouble(double *d, const std::uint8_t *s, int n)
{
    for (int i = 0; i < n; ++i) {
        // Samples are packed three bytes apart. Widening before the multiplication keeps the
        // offset from overflowing int at large indices.
        const std::uint8_t *p = s + std::ptrdiff_t(i) * 3;
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        // The lowest byte comes first, so the top bit of the third is the sign. Subtracting 2^24
        // extends it: FF FF FF is 16777215 and becomes -1, while 00 00 80 is 8388608 and becomes
        // -8388608, or -1.0 after scaling.
        if (p[2] >= 128)
            v -= 1 << 24;
        d[i] = v * 0x1p-23;
    }
}

void KLib::convertFloatToDouble(double *d, const float *s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = s[i];
}

// Rounds to float precision without limiting the range to full scale.
void KLib::convertDoubleToFloat(float *d, const double *s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float>(s[i]);
}

// Wraps instead of saturating: 40000 becomes -25536. Callers that need limiting must do it
// beforehand.
void KLib::convertInt32ToInt16(std::int16_t *d, const std::int32_t *s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<std::int16_t>(s[i]); // the low 16 bits
}

// The four overloads differ only in sample types, which the template takes from its arguments. The
// 0 fills the gain position, which the Mul overloads use for g.
void KLib::deinterleave(float *const *dst, const float *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Copy>(dst, src, 0, channels, frames);
}

void KLib::deinterleave(double *const *dst, const float *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Copy>(dst, src, 0, channels, frames);
}

void KLib::deinterleave(float *const *dst, const double *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Copy>(dst, src, 0, channels, frames);
}

void KLib::deinterleave(double *const *dst, const double *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Copy>(dst, src, 0, channels, frames);
}

void KLib::deinterleaveAdd(float *const *dst, const float *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Add>(dst, src, 0, channels, frames);
}

void KLib::deinterleaveAdd(double *const *dst, const float *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Add>(dst, src, 0, channels, frames);
}

void KLib::deinterleaveAdd(float *const *dst, const double *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Add>(dst, src, 0, channels, frames);
}

void KLib::deinterleaveAdd(double *const *dst, const double *src, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Add>(dst, src, 0, channels, frames);
}

// The gain has the destination's sample type, whatever the source's type is.
void KLib::deinterleaveMul(float *const *dst, const float *src, float g, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Mul>(dst, src, g, channels, frames);
}

void KLib::deinterleaveMul(double *const *dst, const float *src, double g, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Mul>(dst, src, g, channels, frames);
}

void KLib::deinterleaveMul(float *const *dst, const double *src, float g, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Mul>(dst, src, g, channels, frames);
}

void KLib::deinterleaveMul(double *const *dst, const double *src, double g, int channels, int frames)
{
    deinterleaveChannels<ChannelOp::Mul>(dst, src, g, channels, frames);
}

// The interleaving template takes no gain, so this direction has only copy and add forms.
void KLib::interleave(float *dst, const float *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Copy>(dst, src, channels, frames);
}

void KLib::interleave(double *dst, const float *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Copy>(dst, src, channels, frames);
}

void KLib::interleave(float *dst, const double *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Copy>(dst, src, channels, frames);
}

void KLib::interleave(double *dst, const double *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Copy>(dst, src, channels, frames);
}

void KLib::interleaveAdd(float *dst, const float *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Add>(dst, src, channels, frames);
}

void KLib::interleaveAdd(double *dst, const float *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Add>(dst, src, channels, frames);
}

void KLib::interleaveAdd(float *dst, const double *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Add>(dst, src, channels, frames);
}

void KLib::interleaveAdd(double *dst, const double *const *src, int channels, int frames)
{
    interleaveChannels<ChannelOp::Add>(dst, src, channels, frames);
}

// Takes one pointer per channel and stops at the first channel with sound; zero channels count as
// silent.
bool KLib::isSilent(const double *const *x, int channels, int frames)
{
    for (int k = 0; k < channels; ++k)
        if (!silent(x[k], frames, kSilenceDouble))
            return false;
    return true;
}

bool KLib::isSilent(const float *const *x, int channels, int frames)
{
    for (int k = 0; k < channels; ++k)
        if (!silent(x[k], frames, kSilenceFloat))
            return false;
    return true;
}

// One contiguous buffer, with n counting samples instead of frames.
bool KLib::isSilent(const double *x, int n)
{
    return silent(x, n, kSilenceDouble);
}

bool KLib::isSilent(const float *x, int n)
{
    return silent(x, n, kSilenceFloat);
}

// Multiplies complex numbers held as separate real and imaginary arrays and adds the products to
// d. With a = 1 + 2i and b = 3 + 4i, it adds 3 - 8 = -5 to dRe and 6 + 4 = 10 to dIm.
void KLib::convolveCombine(float *dRe, float *dIm, const float *aRe, const float *aIm, const float *bRe,
                           const float *bIm, int n)
{
    for (int i = 0; i < n; ++i) {
        // Written before the imaginary line reads the sources, so dRe must not share memory with a
        // or b.
        dRe[i] = (aRe[i] * bRe[i] - aIm[i] * bIm[i]) + dRe[i];
        dIm[i] = (aIm[i] * bRe[i] + aRe[i] * bIm[i]) + dIm[i];
    }
}
