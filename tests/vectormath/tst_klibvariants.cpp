// Every processor-specific class against the root class and against independent models of
// its summation order, start values, saturation and fused steps, over a sweep of counts
// and array placements. Arrays end at an inaccessible page where the placement says so.

#include "klibvariantsmodels.h"

namespace {

// Fill::Finite gives no specials, Fill::Any gives them with NaN, and other settings give them
// without NaN.
template<typename T>
T randomValue(std::mt19937 &rng, Fill fill)
{
    std::uniform_int_distribution<int> pick(0, 19);
    // The test of fill comes first, so finite arrays draw no number for the choice.
    if (fill != Fill::Finite && pick(rng) == 0) {
        const T specials[] = {std::numeric_limits<T>::infinity(),
                              -std::numeric_limits<T>::infinity(),
                              T(0),
                              -T(0),
                              std::numeric_limits<T>::denorm_min(),
                              -T(1),
                              std::numeric_limits<T>::quiet_NaN()};
        // NaN is last in the list, so an upper bound of 5 instead of 6 leaves it out.
        std::uniform_int_distribution<int> which(0, fill == Fill::Any ? 6 : 5);
        return specials[which(rng)];
    }
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // Exponents this far apart make float sums round, so adding in a different order usually gives
    // a different result. That is what makes the summation models a real check.
    std::uniform_int_distribution<int> exponent(-12, 24);
    return T(std::ldexp(mantissa(rng), exponent(rng)));
}

void fillArray(void *p, Kind kind, int count, Fill fill, std::mt19937 &rng)
{
    // Large arrays repeat a random pattern, to keep the test fast.
    constexpr int pattern = 4096;
    if (count > pattern) {
        // Recurses one level only: a count of exactly 4096 is not above the limit and goes to the
        // element loop.
        fillArray(p, kind, pattern, fill, rng);
        // The last block may be partial: for 5000 elements it copies 904. Source and target never
        // overlap, as i starts at the pattern's length.
        for (int i = pattern; i < count; i += pattern)
            std::memcpy(static_cast<char *>(p) + elementBytes(kind) * i, p,
                        elementBytes(kind) * std::size_t(std::min(pattern, count - i)));
        return;
    }
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case Kind::F32: static_cast<float *>(p)[i] = randomValue<float>(rng, fill); break;
        case Kind::F64: static_cast<double *>(p)[i] = randomValue<double>(rng, fill); break;
        case Kind::I16: static_cast<std::int16_t *>(p)[i] = std::int16_t(rng()); break;
        case Kind::I32: {
            // Half within 16 bits, half anywhere.
            const std::uint32_t r = rng();
            // The low bit makes the choice, and the shift by eight keeps it out of the narrow
            // value; without the shift the narrow values would all be even. For example, r =
            // 0x00800000 gives -32768.
            static_cast<std::int32_t *>(p)[i] = (r & 1) ? std::int32_t(r) : std::int32_t(std::int16_t(r >> 8));
            break;
        }
        case Kind::Bytes3:
            for (int b = 0; b < 3; ++b)
                static_cast<std::uint8_t *>(p)[3 * i + b] = std::uint8_t(rng());
            break;
        }
    }
}

// The bytes decide, so -0 and +0 differ, while two NaNs match whatever their payload.
template<typename T>
bool sameFloat(T a, T b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Index of the first element that differs, or -1.
int firstDifference(const void *a, const void *b, Kind kind, int count)
{
    for (int i = 0; i < count; ++i) {
        bool same = true;
        // Floating-point kinds need the typed comparison for the sake of NaN; the integer kinds
        // are compared as raw bytes.
        if (kind == Kind::F32)
            same = sameFloat(static_cast<const float *>(a)[i], static_cast<const float *>(b)[i]);
        else if (kind == Kind::F64)
            same = sameFloat(static_cast<const double *>(a)[i], static_cast<const double *>(b)[i]);
        else
            same = std::memcmp(static_cast<const char *>(a) + i * elementBytes(kind),
                               static_cast<const char *>(b) + i * elementBytes(kind), elementBytes(kind))
                == 0;
        if (!same)
            return i;
    }
    return -1;
}

QString elementText(const void *p, Kind kind, int i)
{
    // Nine digits for float and seventeen for double are enough to print two different finite
    // values differently.
    switch (kind) {
    case Kind::F32: return QString::number(static_cast<const float *>(p)[i], 'g', 9);
    case Kind::F64: return QString::number(static_cast<const double *>(p)[i], 'g', 17);
    case Kind::I16: return QString::number(static_cast<const std::int16_t *>(p)[i]);
    case Kind::I32: return QString::number(static_cast<const std::int32_t *>(p)[i]);
    case Kind::Bytes3: return QString::number(static_cast<const std::uint8_t *>(p)[3 * i]);
    }
    return {};
}

// One processor-specific class with what is needed to run or skip it. object points to a static in
// variants(), so copies of the list share the objects and the pointers stay valid until the
// program ends.
struct Variant
{
    Cls cls;
    const char *name;
    KLib *object;
    bool supported;
    const char *needs;
};

std::vector<Variant> variants()
{
    static KLib_SSE2 sse2;
    static KLib_SSSE3 ssse3;
    static KLib_AVX avx;
    static KLib_FMA3 fma3;
    static KLib_AVX2 avx2;
    // Fills in the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    const bool hasAvx = __builtin_cpu_supports("avx");
    // The fused instructions work on AVX registers, so FMA counts only together with AVX. The AVX2
    // entry requires FMA as well, and a processor with AVX2 alone skips it.
    const bool hasFma = hasAvx && __builtin_cpu_supports("fma");
    return {
        {SSE2, "SSE2", &sse2, bool(__builtin_cpu_supports("sse2")), "SSE2"},
        {SSSE3, "SSSE3", &ssse3, bool(__builtin_cpu_supports("ssse3")), "SSSE3"},
        {AVX, "AVX", &avx, hasAvx, "AVX"},
        {FMA3, "FMA3", &fma3, hasFma, "AVX and FMA"},
        {AVX2, "AVX2", &avx2, hasFma && __builtin_cpu_supports("avx2"), "AVX2 and FMA"},
    };
}

// PlacementCount bounds the loop over placements and must stay last; placementNames follows the
// same order.
enum Placement { AlignedAlike, MisalignedAlike, MisalignedDifferently, ByteMisaligned, EndAtGuard, PlacementCount };
const char *const placementNames[] = {"aligned alike", "misaligned alike", "misaligned differently",
                                      "not element-aligned", "ending at a guard page"};

// Offset in bytes. For the first two float arrays, MisalignedAlike gives 4 and 4,
// MisalignedDifferently 4 and 8, and ByteMisaligned 1 and 2. EndAtGuard uses the default, as the
// buffer's last argument places it.
std::size_t placementOffset(Placement placement, Kind kind, std::size_t arrayIndex)
{
    switch (placement) {
    case AlignedAlike: return 0;
    case MisalignedAlike: return elementBytes(kind);
    case MisalignedDifferently: return (arrayIndex + 1) * elementBytes(kind) % 64;
    case ByteMisaligned: return 1 + arrayIndex;
    default: return 0;
    }
}

} // namespace

Q_DECLARE_METATYPE(Cls)

class tst_KLibVariants : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a _data slot before its namesake and then runs the test once per row. The rows
    // carry indexes into variants() and operations(), so both lists must come out in the same
    // order on each call.
    void differential_data();
    void differential();
    void documentedDifferences_data();
    void documentedDifferences();
    void everyInt16Sample_data();
    void everyInt16Sample();
};

void tst_KLibVariants::differential_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("op");
    const auto vs = variants();
    const auto ops = operations();
    // Classes the processor cannot run get rows too, so they are reported as skipped instead of
    // missing.
    for (std::size_t v = 0; v < vs.size(); ++v)
        for (std::size_t o = 0; o < ops.size(); ++o)
            QTest::addRow("%s/%s", vs[v].name, ops[o].name.constData()) << int(v) << int(o);
}

void tst_KLibVariants::differential()
{
    QFETCH(int, variant);
    QFETCH(int, op);
    static const auto vs = variants();
    static const auto ops = operations();
    const Variant &v = vs[variant];
    const Op &operation = ops[op];
    // Has to come before the first call on the object, since an unsupported instruction would end
    // the whole program.
    if (!v.supported)
        QSKIP(qPrintable(QStringLiteral("this processor lacks %1: KLib_%2 not run").arg(v.needs, v.name)));

    std::vector<std::pair<int, int>> cases; // count, placement
    for (const int n : {-1, 0, 1, 7, 8, 9, 63, 64, 65, 1000})
        for (int pl = 0; pl < PlacementCount; ++pl)
            cases.emplace_back(n, pl);
    // streams is a bit mask indexed by Cls.
    if (operation.streams & (1u << v.cls)) {
        // A destination past the streaming threshold of 4 MiB.
        cases.emplace_back(int((std::size_t(4) << 20) / elementBytes(operation.arrays[0])) + 9, AlignedAlike);
    }

    // The seed leaves out the variant, and the streaming case comes last, so the classes see the
    // same random data in the cases they share.
    std::mt19937 rng(1234u + unsigned(op) * 7919u);
    for (const auto &[n, pl] : cases) {
        {
            const auto placement = Placement(pl);
            // Used for sizes and comparisons; the operations get the raw n, including -1.
            const int count = std::max(n, 0);
            std::vector<std::unique_ptr<GuardedBuffer>> actual;
            // When the outer vector grows, the inner vectors are moved and keep their storage, so
            // the pointers collected below stay valid.
            std::vector<std::vector<unsigned char>> expected;
            std::vector<void *> actualPointers, expectedPointers;
            for (std::size_t j = 0; j < operation.arrays.size(); ++j) {
                const Kind kind = operation.arrays[j];
                const std::size_t bytes = elementBytes(kind) * std::size_t(count);
                actual.push_back(std::make_unique<GuardedBuffer>(bytes, placementOffset(placement, kind, j),
                                                                 placement == EndAtGuard));
                fillArray(actual.back()->data(), kind, count, operation.fill, rng);
                // The expected copy keeps the address modulo 64: the summation models depend on it.
                expected.emplace_back(bytes + 128);
                // The unsigned difference may wrap, but 64 divides the wrap, so the remainder is
                // still right. With the array at 4 and the copy's storage at 16 modulo 64, the
                // shift is 52, and 16 + 52 = 68 is again 4. A shift of at most 63 fits in the 128
                // spare bytes.
                const auto shift = (reinterpret_cast<std::uintptr_t>(actual.back()->data())
                                    - reinterpret_cast<std::uintptr_t>(expected.back().data()))
                    % 64;
                void *copy = expected.back().data() + shift;
                std::memcpy(copy, actual.back()->data(), bytes);
                actualPointers.push_back(actual.back()->data());
                expectedPointers.push_back(copy);
            }
            const double got = operation.run(*v.object, actualPointers.data(), n);
            // A model is told the class, because the expected result may depend on it. Without a
            // model the root class is the reference and works on the copies.
            const double want = operation.model ? operation.model(v.cls, expectedPointers.data(), n)
                                                : operation.run(rootObject(), expectedPointers.data(), n);
            // Results compare by value, so here -0 equals +0, unlike in the arrays. NaN needs its
            // own test because it is not equal to itself.
            if (!(got == want || (std::isnan(got) && std::isnan(want))))
                QFAIL(qPrintable(QStringLiteral("n=%1, %2: result %3, expected %4")
                                     .arg(n)
                                     .arg(QLatin1String(placementNames[pl]))
                                     .arg(got, 0, 'g', 17)
                                     .arg(want, 0, 'g', 17)));
            // The inputs are compared as well, so an operation that changes one of them fails.
            for (std::size_t j = 0; j < operation.arrays.size(); ++j) {
                const int i = firstDifference(actualPointers[j], expectedPointers[j], operation.arrays[j], count);
                if (i >= 0)
                    QFAIL(qPrintable(QStringLiteral("n=%1, %2: array %3 element %4 is %5, expected %6")
                                         .arg(n)
                                         .arg(QLatin1String(placementNames[pl]))
                                         .arg(j)
                                         .arg(i)
                                         .arg(elementText(actualPointers[j], operation.arrays[j], i),
                                              elementText(expectedPointers[j], operation.arrays[j], i))));
            }
        }
    }
}

// The cases where a class's result differs from the root class's by design.
void tst_KLibVariants::documentedDifferences_data()
{
    QTest::addColumn<int>("variant");
    const auto vs = variants();
    for (std::size_t v = 0; v < vs.size(); ++v)
        QTest::newRow(vs[v].name) << int(v);
    // The index -1 stands for the root class, which is not in variants().
    QTest::newRow("386") << -1;
}

void tst_KLibVariants::documentedDifferences()
{
    QFETCH(int, variant);
    static const auto vs = variants();
    // The root class is the default and is replaced only for a row with a real variant index.
    KLib *k = &rootObject();
    Cls c = Root;
    if (variant >= 0) {
        if (!vs[variant].supported)
            QSKIP(qPrintable(
                QStringLiteral("this processor lacks %1: KLib_%2 not run").arg(vs[variant].needs, vs[variant].name)));
        k = vs[variant].object;
        c = vs[variant].cls;
    }

    // Ten values beyond 16 bits: blocks of eight saturate, the rest wrap; seven all wrap.
    std::int32_t wide[10];
    // 70000 is 65536 + 4464, so keeping the low 16 bits gives 4464, while saturating gives 32767.
    std::fill(std::begin(wide), std::end(wide), 70000);
    std::int16_t narrow[10] = {};
    k->convertInt32ToInt16(narrow, wide, 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(narrow[i], std::int16_t(c != Root && i < 8 ? 32767 : 4464));
    // In the other classes narrow still holds 32767 from the call above, so elements left
    // unwritten would be noticed.
    k->convertInt32ToInt16(narrow, wide, 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(narrow[i], std::int16_t(4464));

    // One rounding per fused step: a*b = 1 - 2^-46 survives only in the fused classes.
    float a[8], b[8], cc[8], d[8];
    // (1 + 2^-23) * (1 - 2^-23) is 1 - 2^-46, which a float rounds to 1. Adding -1 then gives 0; a
    // fused step skips that rounding and gives -2^-46.
    std::fill(std::begin(a), std::end(a), 1.0f + 0x1p-23f);
    std::fill(std::begin(b), std::end(b), 1.0f - 0x1p-23f);
    std::fill(std::begin(cc), std::end(cc), -1.0f);
    k->mulAdd(d, a, b, cc, 8);
    for (float v : d)
        QCOMPARE(v, fused(c) ? -0x1p-46f : 0.0f);
    // With seven elements the fused classes must also round twice and give 0.
    k->mulAdd(d, a, b, cc, 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(d[i], 0.0f);

    // minAll at every alignment; start values with no elements and with infinities.
    alignas(32) float storage[16] = {};
    // Eight offsets cover the float positions within a 32-byte block. The highest element used is
    // 7 + 3 = 10, inside storage.
    for (int offset = 0; offset < 8; ++offset) {
        float *x = storage + offset;
        x[0] = -5;
        x[1] = -3;
        x[2] = -1;
        x[3] = -2;
        QCOMPARE(k->minAll(x, 4), -5.0f);
    }
    if (c != Root) {
        // The result must be the start value and not something read from storage. The null pointer
        // in the next check shows that no element may be touched.
        QCOMPARE(k->maxAll(storage, 0), -FLT_MAX);
        QCOMPARE(k->maxAll(static_cast<const double *>(nullptr), 0), -DBL_MAX);
    }
    const float infs[2] = {INFINITY, INFINITY};
    const double dinfs[2] = {INFINITY, INFINITY};
    // The other classes start from the largest finite value, and infinity is not smaller, so that
    // value remains. The root class returns infinity.
    QCOMPARE(k->minAll(infs, 2), c == Root ? INFINITY : FLT_MAX);
    QCOMPARE(k->minAll(dinfs, 2), c == Root ? double(INFINITY) : DBL_MAX);

    // 16-bit samples 0..15.
    std::int16_t samples[16];
    double converted[16];
    for (int i = 0; i < 16; ++i)
        samples[i] = std::int16_t(i);
    k->convertInt16ToDouble(converted, samples, 16);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(converted[i], i * 0x1p-15);

    // Summation order at a 32-byte boundary: [1e8, 1, -1e8, 1].
    alignas(32) float sums[4] = {1e8f, 1, -1e8f, 1};
    // Near 1e8 floats are 8 apart, so 1e8 + 1 rounds back to 1e8. Adding elements 0 and 2, then 1
    // and 3, gives 0 + 2 = 2; adding neighbours first gives 1e8 - 1e8 = 0; going left to right
    // gives 0 + 1 = 1.
    const float expectedSum = c == SSE2 ? 2.0f : c == SSSE3 ? 0.0f : 1.0f;
    QCOMPARE(k->acc(sums, 4), expectedSum);
    alignas(32) float small[40];
    // Whole numbers from -3 to 3 add up without rounding, so the order cannot matter and the
    // classes must agree with the root, here on -2. The sum starts one float past the 32-byte
    // boundary.
    for (int i = 0; i < 40; ++i)
        small[i] = float(i % 7) - 3;
    QCOMPARE(k->acc(small + 1, 39), rootObject().acc(small + 1, 39));
}

void tst_KLibVariants::everyInt16Sample_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("offset");
    const auto vs = variants();
    // Offsets are in doubles, which moves the destination by 0, 8 or 24 bytes.
    for (std::size_t v = 0; v < vs.size(); ++v)
        for (const int offset : {0, 1, 3})
            QTest::addRow("%s/destination +%d", vs[v].name, offset) << int(v) << offset;
}

// All 65,536 sample values, bit for bit against s * 2^-15 in double precision.
void tst_KLibVariants::everyInt16Sample()
{
    QFETCH(int, variant);
    QFETCH(int, offset);
    static const auto vs = variants();
    const Variant &v = vs[variant];
    if (!v.supported)
        QSKIP(qPrintable(QStringLiteral("this processor lacks %1: KLib_%2 not run").arg(v.needs, v.name)));

    constexpr int count = 65536;
    std::vector<std::int16_t> samples(count);
    // The 16-bit wrap puts the samples in ascending order: i = 0 gives -32768, i = 32768 gives 0
    // and i = 65535 gives 32767.
    for (int i = 0; i < count; ++i)
        samples[i] = std::int16_t(std::uint16_t(i + 32768));
    // Converted samples lie from -1 to just below 1, so 7 cannot be mistaken for a result. The
    // elements before the offset must still hold it afterwards.
    std::vector<double> converted(count + offset, 7.0);
    v.object->convertInt16ToDouble(converted.data() + offset, samples.data(), count);
    for (int i = 0; i < offset; ++i)
        QCOMPARE(converted[i], 7.0);
    for (int i = 0; i < count; ++i) {
        // The product is exact in double: -32768 gives -1 and 32767 gives 0.999969482421875.
        // Comparing bytes avoids the tolerance QCOMPARE allows for doubles and also requires
        // sample 0 to give +0.
        const double want = double(samples[i]) * 0x1p-15;
        if (std::memcmp(&converted[offset + i], &want, sizeof want) != 0)
            QFAIL(qPrintable(QStringLiteral("sample %1 gives %2, expected %3")
                                 .arg(samples[i])
                                 .arg(converted[offset + i], 0, 'g', 17)
                                 .arg(want, 0, 'g', 17)));
    }
}

QTEST_GUILESS_MAIN(tst_KLibVariants)
#include "tst_klibvariants.moc"
