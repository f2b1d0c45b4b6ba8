// The channel operations (splitting interleaved frames into channel buffers and joining them
// again, plain, adding and scaling) against a literal channel-by-channel model, element for
// element, over channel counts, frame counts, array placements and special values. Arrays end
// at an inaccessible page where the placement says so; elements past the count must stay.

#include "guardedbuffer.h"
#include "vectormath/klib.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// Fixed at compile time, so one tag selects both the library call and the model's formula. The
// joins are instantiated for Copy and Add alone, so their non-Copy branch means Add.
enum class Op { Copy, Add, Mul };

// Finishes one channel before it starts the next. That order shows when the entries of dst are one
// array: with Copy the last channel remains, with Add channel 1 is added to what channel 0 left. A
// count of zero or less runs no iteration, which is what the library is held to as well. Only Mul
// reads g.
template<Op O, typename D, typename S>
void modelSplit(D *const *dst, const S *src, D g, int channels, int frames)
{
    for (int k = 0; k < channels; ++k)
        for (int f = 0; f < frames; ++f) {
            // Converted before the arithmetic, so a double source is rounded to float before it is
            // added or scaled. Frame 2, channel 1 of 3 channels reads element 2 * 3 + 1 = 7; the
            // index is widened before the multiplication.
            const D v = static_cast<D>(src[std::ptrdiff_t(f) * channels + k]);
            dst[k][f] = O == Op::Copy ? v : O == Op::Add ? v + dst[k][f] : g * v;
        }
}

// With Add the old content of dst takes part in the result, so library and model must start from
// identical destinations. Array provides that by copying the random content after filling.
template<Op O, typename D, typename S>
void modelJoin(D *dst, const S *const *src, int channels, int frames)
{
    for (int k = 0; k < channels; ++k)
        for (int f = 0; f < frames; ++f) {
            D &out = dst[std::ptrdiff_t(f) * channels + k];
            const D v = static_cast<D>(src[k][f]);
            out = O == Op::Copy ? v : v + out;
        }
}

// The counts go on unclamped, so negative ones reach the library. The branches not chosen are
// discarded at compile time, and an instantiation needs just the one overload it calls.
template<Op O, typename D, typename S>
void librarySplit(KLib &k, D *const *dst, const S *src, D g, int channels, int frames)
{
    if constexpr (O == Op::Copy)
        k.deinterleave(dst, src, channels, frames);
    else if constexpr (O == Op::Add)
        k.deinterleaveAdd(dst, src, channels, frames);
    else
        k.deinterleaveMul(dst, src, g, channels, frames);
}

template<Op O, typename D, typename S>
void libraryJoin(KLib &k, D *dst, const S *const *src, int channels, int frames)
{
    if constexpr (O == Op::Copy)
        k.interleave(dst, src, channels, frames);
    else
        k.interleaveAdd(dst, src, channels, frames);
}

template<typename T>
T randomValue(std::mt19937 &rng)
{
    // Both bounds are included: one value in sixteen, on average, comes from the list of specials.
    std::uniform_int_distribution<int> pick(0, 15);
    if (pick(rng) == 0) {
        // Specials, and doubles that round, overflow or underflow in single precision.
        const double specials[] = {std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   0.0,
                                   -0.0,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   1e39,
                                   -1e-46,
                                   std::numeric_limits<float>::denorm_min(),
                                   1.0 + 0x1p-30,
                                   0x1.fffffffp127};
        std::uniform_int_distribution<int> which(0, int(std::size(specials)) - 1);
        // For float the conversion makes new edge cases: 1e39 and 0x1.fffffffp127 become infinity,
        // -1e-46 becomes -0, and 1 + 2^-30 becomes 1. For double the entries stay as written.
        return T(specials[which(rng)]);
    }
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    // Magnitudes reach up to 2^20 and spread over many exponents, so sums round and a wrong
    // operand or a missing rounding step changes bits.
    return T(std::ldexp(mantissa(rng), exponent(rng)));
}

template<typename T>
void fill(T *p, int count, std::mt19937 &rng)
{
    for (int i = 0; i < count; ++i)
        p[i] = randomValue<T>(rng);
}

// Bit for bit, except that any NaN matches any NaN.
template<typename T>
int firstDifference(const T *a, const T *b, int count)
{
    // The byte comparison tells -0 from +0, which == would not. The NaN test comes first because
    // two NaNs may differ in sign or payload.
    for (int i = 0; i < count; ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return i;
    return -1;
}

// PlacementCount must stay last, since it bounds the loop over placements. placementNames is
// indexed by these values and must keep the same order.
enum Placement { Aligned, OneElementIn, EachDifferently, NotElementAligned, EndAtGuard, PlacementCount };
const char *const placementNames[] = {"aligned", "one element in", "each placed differently", "not element-aligned",
                                      "ending at a guard page"};

// Elements after the count that must stay untouched (none when the array ends at the guard).
constexpr int kTail = 5;

// One array in two versions: buffer is handed to the library, copy to the model. Both start with
// the same bytes, so a later difference comes from the operation.
template<typename T>
struct Array
{
    // The size of buffer is computed from tail, so tail has to be declared, and thereby
    // initialised, before buffer.
    Array(int count, Placement placement, int index, std::mt19937 &rng)
        : count(count)
        , tail(placement == EndAtGuard ? 0 : kTail)
        , buffer(sizeof(T) * std::size_t(count + tail), offset(placement, index), placement == EndAtGuard)
    {
        fill(data(), count + tail, rng);
        copy.resize(std::size_t(count + tail));
        // An empty vector may return a null data pointer, which memcpy does not accept even for
        // zero bytes. This happens for a count of 0 at the guard page, where the tail is empty
        // too.
        if (count + tail > 0)
            std::memcpy(copy.data(), data(), sizeof(T) * std::size_t(count + tail));
    }

    // Offset in bytes. EndAtGuard falls to the default, because there the constructor's last
    // argument to buffer decides the position.
    static std::size_t offset(Placement placement, int index)
    {
        switch (placement) {
        case OneElementIn: return sizeof(T);
        // Moves on by one element per index and wraps at 64 bytes: floats get 4 for index 0, 8 for
        // index 1 and 0 again for index 15.
        case EachDifferently: return std::size_t(index + 1) * sizeof(T) % 64;
        // Gives 1, 2, 3, 1 and so on, which is never a multiple of the size of a float or double.
        case NotElementAligned: return 1 + std::size_t(index) % 3;
        default: return 0;
        }
    }

    T *data() const { return static_cast<T *>(buffer.data()); }

    int count;
    int tail;
    GuardedBuffer buffer;
    std::vector<T> copy; // the model works on this one
};

struct Case
{
    int channels;
    int frames;
    Placement placement;
    bool oneDestination = false; // every channel buffer is the same array
};

QString describe(const Case &c)
{
    return QStringLiteral("%1 channels, %2 frames, %3%4")
        .arg(c.channels)
        .arg(c.frames)
        .arg(QLatin1String(placementNames[c.placement]))
        .arg(c.oneDestination ? QStringLiteral(", one destination array") : QString());
}

// Returns an empty string on a match. The tail is compared too, so a write past the end shows up
// as an element number of count or more.
template<typename T>
QString compare(const Array<T> &array, const Case &c, const char *what)
{
    const int i = firstDifference(array.data(), array.copy.data(), array.count + array.tail);
    if (i < 0)
        return {};
    return QStringLiteral("%1: %2 element %3 is %4, expected %5")
        .arg(describe(c), QLatin1String(what))
        .arg(i)
        .arg(double(array.data()[i]), 0, 'g', 17)
        .arg(double(array.copy[std::size_t(i)]), 0, 'g', 17);
}

// Runs the library on the buffers and the model on their copies, then compares. Returns the first
// mismatch as text, or an empty string.
template<Op O, typename D, typename S>
QString runSplit(KLib &k, const Case &c, std::mt19937 &rng)
{
    // Clamped for sizing the arrays only; the calls below get the raw counts. With -4 frames the
    // arrays hold just their tails, which must come out unchanged.
    const int channels = std::max(c.channels, 0);
    const int frames = std::max(c.frames, 0);
    Array<S> src(channels * frames, c.placement, 0, rng);
    // Held by pointer, so an Array stays where it is while the vector grows and the addresses
    // collected below remain valid.
    std::vector<std::unique_ptr<Array<D>>> dst;
    std::vector<D *> actual, expected;
    for (int ch = 0; ch < channels; ++ch) {
        // With one destination a single array is made, and back() then returns it for the later
        // channels as well.
        if (!c.oneDestination || ch == 0)
            dst.push_back(std::make_unique<Array<D>>(frames, c.placement, ch + 1, rng));
        actual.push_back(dst.back()->data());
        expected.push_back(dst.back()->copy.data());
    }
    // Rounded to the destination type once, so library and model scale by the same factor.
    const D g = D(-0.7071067811865476);
    librarySplit<O>(k, actual.data(), src.data(), g, c.channels, c.frames);
    modelSplit<O>(expected.data(), src.copy.data(), g, c.channels, c.frames);
    for (const auto &array : dst)
        if (QString error = compare(*array, c, "channel buffer"); !error.isEmpty())
            return error;
    // The source is an input, so it must still equal its copy.
    return compare(src, c, "source");
}

// Mirrors runSplit with the roles exchanged: the interleaved array is now the destination. It does
// not look at oneDestination.
template<Op O, typename D, typename S>
QString runJoin(KLib &k, const Case &c, std::mt19937 &rng)
{
    const int channels = std::max(c.channels, 0);
    const int frames = std::max(c.frames, 0);
    Array<D> dst(channels * frames, c.placement, 0, rng);
    std::vector<std::unique_ptr<Array<S>>> src;
    std::vector<const S *> actual, expected;
    for (int ch = 0; ch < channels; ++ch) {
        src.push_back(std::make_unique<Array<S>>(frames, c.placement, ch + 1, rng));
        actual.push_back(src.back()->data());
        expected.push_back(src.back()->copy.data());
    }
    libraryJoin<O>(k, dst.data(), actual.data(), c.channels, c.frames);
    modelJoin<O>(dst.copy.data(), expected.data(), c.channels, c.frames);
    if (QString error = compare(dst, c, "interleaved buffer"); !error.isEmpty())
        return error;
    for (const auto &array : src)
        if (QString error = compare(*array, c, "channel buffer"); !error.isEmpty())
            return error;
    return {};
}

struct Operation
{
    QByteArray name;
    // Decides whether the cases with one shared destination are added.
    bool split;
    std::function<QString(KLib &, const Case &, std::mt19937 &)> run;
};

// The template takes the destination type first, but the name puts the source first: <Op::Copy,
// double, float> becomes "deinterleave float to double".
template<Op O, typename D, typename S>
void addPair(std::vector<Operation> &ops, const char *name)
{
    const QByteArray suffix = QByteArray(sizeof(S) == 4 ? "float" : "double") + " to "
        + (sizeof(D) == 4 ? "float" : "double");
    ops.push_back({QByteArray(name) + " " + suffix, true, runSplit<O, D, S>});
}

template<Op O, typename D, typename S>
void addJoin(std::vector<Operation> &ops, const char *name)
{
    const QByteArray suffix = QByteArray(sizeof(S) == 4 ? "float" : "double") + " to "
        + (sizeof(D) == 4 ? "float" : "double");
    ops.push_back({QByteArray(name) + " " + suffix, false, runJoin<O, D, S>});
}

// The twenty channel operations, in the order of their slots.
std::vector<Operation> operations()
{
    // The position in this list is the row's op value and also enters the random seed, so
    // reordering the entries changes their test data.
    std::vector<Operation> ops;
    addPair<Op::Copy, float, float>(ops, "deinterleave");
    addPair<Op::Copy, double, float>(ops, "deinterleave");
    addPair<Op::Copy, float, double>(ops, "deinterleave");
    addPair<Op::Copy, double, double>(ops, "deinterleave");
    addPair<Op::Add, float, float>(ops, "deinterleaveAdd");
    addPair<Op::Add, double, float>(ops, "deinterleaveAdd");
    addPair<Op::Add, float, double>(ops, "deinterleaveAdd");
    addPair<Op::Add, double, double>(ops, "deinterleaveAdd");
    addPair<Op::Mul, float, float>(ops, "deinterleaveMul");
    addPair<Op::Mul, double, float>(ops, "deinterleaveMul");
    addPair<Op::Mul, float, double>(ops, "deinterleaveMul");
    addPair<Op::Mul, double, double>(ops, "deinterleaveMul");
    addJoin<Op::Copy, float, float>(ops, "interleave");
    addJoin<Op::Copy, double, float>(ops, "interleave");
    addJoin<Op::Copy, float, double>(ops, "interleave");
    addJoin<Op::Copy, double, double>(ops, "interleave");
    addJoin<Op::Add, float, float>(ops, "interleaveAdd");
    addJoin<Op::Add, double, float>(ops, "interleaveAdd");
    addJoin<Op::Add, float, double>(ops, "interleaveAdd");
    addJoin<Op::Add, double, double>(ops, "interleaveAdd");
    return ops;
}

} // namespace

class tst_KLibChannels : public QObject
{
    Q_OBJECT

private slots:
    void againstModel_data();
    void againstModel();
};

void tst_KLibChannels::againstModel_data()
{
    QTest::addColumn<int>("op");
    const auto ops = operations();
    for (std::size_t o = 0; o < ops.size(); ++o)
        QTest::newRow(ops[o].name.constData()) << int(o);
}

void tst_KLibChannels::againstModel()
{
    QFETCH(int, op);
    // Built once for the rows that follow. It must list the operations in the same order as the
    // data function, which passes only an index.
    static const auto ops = operations();
    const Operation &operation = ops[std::size_t(op)];

    std::vector<Case> cases;
    for (int pl = 0; pl < PlacementCount; ++pl) {
        // One and two channels run in vectors of four and eight frames: counts around those.
        for (const int channels : {1, 2})
            for (const int frames : {0, 1, 3, 4, 5, 7, 8, 9, 17, 100})
                cases.push_back({channels, frames, Placement(pl)});
        for (const int channels : {3, 6})
            for (const int frames : {1, 5, 17})
                cases.push_back({channels, frames, Placement(pl)});
    }
    // Across the blocks that keep many channels in the cache, and a frame count of 2,048.
    cases.push_back({3, 1500, EachDifferently});
    cases.push_back({600, 9, Aligned});
    cases.push_back({2, 2048, NotElementAligned});
    cases.push_back({2, 2051, EndAtGuard});
    // Destinations past the 4 MiB from which copies and scalings stream their stores.
    cases.push_back({2, (4 << 20) / int(sizeof(float)) + 9, Aligned});
    // Counts of zero or less change nothing.
    cases.push_back({2, -4, Aligned});
    // Without channels the pointer lists are empty, so nothing may be read through them.
    cases.push_back({0, 8, Aligned});
    cases.push_back({-2, 8, Aligned});
    if (operation.split) {
        // Channel buffers that are one array: each element sees the channels in order.
        for (const int frames : {1, 4, 9, 33})
            cases.push_back({2, frames, OneElementIn, true});
        cases.push_back({3, 17, Aligned, true});
    }

    KLib root;
    // Seeded from the row alone, so a row gets the same data whether or not others run. The
    // generator carries on from case to case, and an inserted case changes the data of those after
    // it.
    std::mt19937 rng(977u + unsigned(op) * 7919u);
    for (const Case &c : cases) {
        const QString error = operation.run(root, c, rng);
        if (!error.isEmpty())
            QFAIL(qPrintable(error));
    }
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it.
QTEST_GUILESS_MAIN(tst_KLibChannels)
#include "tst_klibchannels.moc"
