// The root class's operations, processor detection, the class choice, the shared instance,
// the class-level allocation, the virtual-table layout and the family's export.

#include "klibfixture.h"

// QtTest runs the slots in the order declared here, and the first two depend on it: initTestCase
// installs the counting source before any detection, and the next slot measures the first
// detection and then puts the hardware source back. The slots that examine the shared instance
// need every earlier slot to have released its reference.
class tst_KLib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cpuTypeIsCachedAfterTheFirstDetection();
    void cpuLevels_data();
    void cpuLevels();
    void classChoice_data();
    void classChoice();
    void createOnThisProcessor();
    void sharedInstance();
    void sharedInstanceFollowsTheSource();
    void concurrentFirstCalls();
    void allocation();
    void virtualTableOrder();
    void reductions();
    void elementwise();
    void conversions();
    void silence();
    void channels();
    void convolveCombine();
    void moduleResolvesFamilyFromProgram();
    void programExportsFamily();

private:
    CountingSource m_counting;
};

void tst_KLib::initTestCase()
{
    // Before anything in this process detects the level.
    orv::vectormath::setCpuIdSourceForTesting(&m_counting);
}

// Detects once through the counting source, clears the counter and asks again: a second call that
// read the processor would leave calls above zero.
void tst_KLib::cpuTypeIsCachedAfterTheFirstDetection()
{
    // A failed QVERIFY or QCOMPARE returns from the function, so the guard is what restores the
    // source on every path.
    auto restore = qScopeGuard([] { orv::vectormath::setCpuIdSourceForTesting(nullptr); });
    const KLib::CpuType first = KLib::getCpuType();
    QVERIFY(m_counting.calls > 0);
    m_counting.calls = 0;
    QCOMPARE(KLib::getCpuType(), first);
    QCOMPARE(m_counting.calls.load(), 0);
    QCOMPARE(first, orv::vectormath::detectCpuType(orv::vectormath::hardwareCpuIdSource()));
}

// Rows start from a processor with AVX2 and take features away or add AVX-512 state, giving the
// expected level and whether XGETBV and leaf 7 were read. The read flags matter because XGETBV
// faults when OSXSAVE is clear, and a leaf above maxLeaf has no meaningful answer. The streamed
// types must match the columns, hence suffixes such as 0u and 7ull.
void tst_KLib::cpuLevels_data()
{
    QTest::addColumn<uint>("maxLeaf");
    QTest::addColumn<uint>("ecx");
    QTest::addColumn<uint>("edx");
    QTest::addColumn<qulonglong>("xcr0");
    QTest::addColumn<uint>("leaf7Ebx");
    QTest::addColumn<uint>("leafDEax");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("readsXgetbv");
    QTest::addColumn<bool>("readsLeaf7");

    const uint e = kEdxBase, c = kEcxAvx, s = kEcxSse;
    QTest::newRow("no leaf 1") << 0u << c << e << 7ull << bit(5) << 0u << 0 << false << false;
    QTest::newRow("no MMX") << 13u << c << (e & ~bit(23)) << 7ull << bit(5) << 0u << 0 << false << false;
    QTest::newRow("no FXSR") << 13u << c << (e & ~bit(24)) << 7ull << bit(5) << 0u << 0 << false << false;
    QTest::newRow("SSE") << 13u << c << (e & ~bit(26)) << 7ull << bit(5) << 0u << 1 << false << false;
    QTest::newRow("SSE2") << 13u << 0u << e << 7ull << bit(5) << 0u << 2 << false << false;
    QTest::newRow("SSE3") << 13u << bit(0) << e << 7ull << bit(5) << 0u << 3 << false << false;
    QTest::newRow("SSSE3") << 13u << (bit(0) | bit(9)) << e << 7ull << bit(5) << 0u << 4 << false << false;
    QTest::newRow("SSE4.1") << 13u << (bit(0) | bit(9) | bit(19)) << e << 7ull << bit(5) << 0u << 5 << false << false;
    QTest::newRow("SSE4.2 without POPCNT") << 13u << (s & ~bit(23)) << e << 7ull << bit(5) << 0u << 5 << false << false;
    QTest::newRow("SSE4.2") << 13u << s << e << 7ull << bit(5) << 0u << 6 << false << false;
    // With bit 27 clear the instruction must not be executed, so XGETBV stays unread and the level
    // is 6.
    QTest::newRow("AVX, OSXSAVE clear") << 13u << (c & ~bit(27)) << e << 7ull << bit(5) << 0u << 6 << false << false;
    // The AVX level needs XCR0 bits 1 and 2 together: of these, 3 has only bit 1, 5 has only bit
    // 2, and 7 has both.
    QTest::newRow("AVX, XCR0 without AVX state") << 13u << c << e << 3ull << bit(5) << 0u << 6 << true << false;
    QTest::newRow("AVX, XCR0 without SSE state") << 13u << c << e << 5ull << bit(5) << 0u << 6 << true << false;
    QTest::newRow("OS support, no AVX") << 13u << (c & ~bit(28)) << e << 7ull << bit(5) << 0u << 6 << true << false;
    QTest::newRow("AVX") << 13u << c << e << 7ull << 0u << 0u << 7 << true << true;
    QTest::newRow("AVX2") << 13u << c << e << 7ull << bit(5) << 0u << 8 << true << true;
    QTest::newRow("AVX2, no FMA") << 13u << (c & ~bit(12)) << e << 7ull << bit(5) << 0u << 8 << true << true;
    QTest::newRow("leaf 7 absent") << 6u << c << e << 7ull << bit(5) << 0u << 7 << true << false;
    // Level 9 needs bits 5 and 6 in leaf 13 on top of the XCR0 value; with bit 5 alone, or with
    // maxLeaf below 13, the level stays 8.
    QTest::newRow("AVX-512 state") << 13u << c << e << 0xe7ull << bit(5) << (bit(5) | bit(6)) << 9 << true << true;
    QTest::newRow("AVX-512 mask state only") << 13u << c << e << 0xe7ull << bit(5) << bit(5) << 8 << true << true;
    QTest::newRow("leaf 13 absent") << 7u << c << e << 0xe7ull << bit(5) << (bit(5) | bit(6)) << 8 << true << true;
}

void tst_KLib::cpuLevels()
{
    TableSource source;
    QFETCH(uint, maxLeaf);
    QFETCH(uint, ecx);
    QFETCH(uint, edx);
    QFETCH(qulonglong, xcr0);
    QFETCH(uint, leaf7Ebx);
    QFETCH(uint, leafDEax);
    source.maxLeaf = maxLeaf;
    source.ecx = ecx;
    source.edx = edx;
    source.xcr0 = xcr0;
    source.leaf7Ebx = leaf7Ebx;
    source.leafDEax = leafDEax;
    QTEST(int(orv::vectormath::detectCpuType(source)), "level");
    QTEST(bool(source.readXgetbv), "readsXgetbv");
    QTEST(bool(source.readLeaf7), "readsLeaf7");
}

// The rows follow one rule: take the smaller of level and cap; below 2 gives 386, 2 to 3 SSE2, 4
// to 6 SSSE3, 7 AVX, and 8 or more FMA3 with FMA or AVX without. So level 9 with cap 6 gives
// SSSE3, level 6 with cap 8 also gives SSSE3, and a negative cap gives 386.
void tst_KLib::classChoice_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("fma");
    QTest::addColumn<QByteArray>("cls");

    struct Row
    {
        int level, cap;
        bool fma;
        const char *cls;
    };
    const Row rows[] = {
        {0, INT_MAX, true, "386"},   {1, INT_MAX, true, "386"},    {2, INT_MAX, false, "SSE2"},
        {3, INT_MAX, false, "SSE2"}, {4, INT_MAX, false, "SSSE3"}, {5, INT_MAX, false, "SSSE3"},
        {6, INT_MAX, true, "SSSE3"}, {7, INT_MAX, true, "AVX"},    {8, INT_MAX, true, "FMA3"},
        {9, INT_MAX, true, "FMA3"},  {8, INT_MAX, false, "AVX"},   {9, INT_MAX, false, "AVX"},
        {9, 0, true, "386"},         {9, 1, true, "386"},          {9, -5, true, "386"},
        {9, 2, true, "SSE2"},        {9, 3, true, "SSE2"},         {9, 4, true, "SSSE3"},
        {9, 6, true, "SSSE3"},       {8, 7, true, "AVX"},          {8, 8, true, "FMA3"},
        {8, 8, false, "AVX"},        {6, 8, true, "SSSE3"},        {1, 9, true, "386"},
    };
    for (const Row &r : rows)
        QTest::addRow("level %d cap %d %s", r.level, r.cap, r.fma ? "FMA" : "no FMA")
            << r.level << r.cap << r.fma << QByteArray(r.cls);
}

void tst_KLib::classChoice()
{
    QFETCH(int, level);
    QFETCH(int, cap);
    QFETCH(bool, fma);
    QTEST(cpuString(orv::vectormath::createForLevel(KLib::CpuType(level), cap, fma)), "cls");
}

// The expected names depend on the machine, so only caps 0 and 1 have a fixed answer here. The
// others are compared with createForLevel or checked only where the processor reaches the level.
void tst_KLib::createOnThisProcessor()
{
    QCOMPARE(cpuString(KLib::create(0)), QByteArray("386"));
    QCOMPARE(cpuString(KLib::create(1)), QByteArray("386"));
    const KLib::CpuType level = KLib::getCpuType();
    const bool fma = orv::vectormath::reportsFma(orv::vectormath::hardwareCpuIdSource());
    QCOMPARE(cpuString(KLib::create(INT_MAX)), cpuString(orv::vectormath::createForLevel(level, INT_MAX, fma)));
    if (level >= KLib::CpuType_AVX)
        QCOMPARE(cpuString(KLib::create(3)), QByteArray("SSE2"));
    if (level >= KLib::CpuType_AVX2 && fma) {
        QCOMPARE(cpuString(KLib::create(7)), QByteArray("AVX"));
        QCOMPARE(cpuString(KLib::create(8)), QByteArray("FMA3"));
    }
}

// The shared holder must not own the object: once the last caller lets go, it is destroyed and the
// next call builds another.
void tst_KLib::sharedInstance()
{
    std::shared_ptr<KLib> first = KLib::getInstance();
    QVERIFY(first);
    QCOMPARE(KLib::getInstance().get(), first.get());
    const QByteArray text = first->getCpuString();
    QCOMPARE(text, cpuString(KLib::create(INT_MAX)));

    std::weak_ptr<KLib> watch = first;
    first.reset();
    QVERIFY(watch.expired());
    std::shared_ptr<KLib> second = KLib::getInstance();
    QVERIFY(second);
    // Text is compared rather than the address, since a new object may reuse the freed memory.
    QCOMPARE(QByteArray(second->getCpuString()), text);
    QCOMPARE(KLib::getInstance().get(), second.get());
}

void tst_KLib::sharedInstanceFollowsTheSource()
{
    // A processor without OS support for AVX: the next new instance is KLib_SSSE3.
    TableSource source;
    source.ecx = kEcxAvx & ~bit(27);
    orv::vectormath::setCpuIdSourceForTesting(&source);
    // Declared after source, so the guard runs before source is destroyed and no dangling pointer
    // stays installed.
    auto restore = qScopeGuard([] { orv::vectormath::setCpuIdSourceForTesting(nullptr); });
    std::shared_ptr<KLib> k = KLib::getInstance();
    QCOMPARE(QByteArray(k->getCpuString()), QByteArray("SSSE3"));
    // While k lives, getInstance would return it again, so it must go before the hardware source
    // can show in a new instance.
    k.reset();
    restore.dismiss();
    orv::vectormath::setCpuIdSourceForTesting(nullptr);
    QCOMPARE(QByteArray(KLib::getInstance()->getCpuString()), cpuString(KLib::create(INT_MAX)));
}

// Eight threads are released together so that detection and the creation of the instance can
// collide; all must end up with one object.
void tst_KLib::concurrentFirstCalls()
{
    orv::vectormath::setCpuIdSourceForTesting(nullptr); // forgets the level as well
    constexpr int threads = 8;
    std::latch start(threads);
    // Sized before the threads start: each writes only its own element, so no lock is needed, and
    // join makes the writes visible here.
    std::vector<std::shared_ptr<KLib>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            got[t] = KLib::getInstance();
        });
    for (auto &w : workers)
        w.join();
    // Checked here and not in the workers, because a failed QVERIFY only returns from the function
    // it stands in.
    for (const auto &k : got) {
        QVERIFY(k);
        QCOMPARE(k.get(), got[0].get());
    }
}

void tst_KLib::allocation()
{
    for (int i = 0; i < 16; ++i) {
        KLib *k = new KLib_AVX2;
        QVERIFY(k);
        // KLib_AVX2 needs 32-byte alignment, more than the 16 bytes ordinary allocation usually
        // gives on x86-64, so the class-level operator has to provide it.
        QCOMPARE(reinterpret_cast<std::uintptr_t>(k) % 32, std::uintptr_t(0));
        delete k;
    }
    KLib_SSE2 *array = new KLib_SSE2[3];
    QVERIFY(array);
    QCOMPARE(QByteArray(array[2].getCpuString()), QByteArray("SSE2"));
    delete[] array;

    QCOMPARE(KLib::operator new(SIZE_MAX), nullptr);
    // A new-expression of a family class yields null instead of throwing.
    volatile std::size_t huge = std::size_t(1) << 50;
    // 2^50 objects of at least 8 bytes are 2^53 bytes or more: too much for the address space, yet
    // small enough that the size does not overflow, which would throw before operator new[] was
    // reached. The volatile count keeps the compiler from judging the size beforehand.
    KLib_SSE2 *none = new KLib_SSE2[huge];
    QCOMPARE(none, nullptr);
    QCOMPARE(KLib::operator new[](SIZE_MAX / 2), nullptr);
    // A new-expression tests for null only if its allocation function is declared not to throw;
    // without noexcept the constructor would run on a null pointer.
    static_assert(noexcept(KLib::operator new(std::size_t(1))));
    static_assert(alignof(KLib_AVX2) == 32 && sizeof(KLib_AVX2) == 32);

    // A class-level operator new hides the global placement form, so the line below compiles only
    // because the family offers its own. The storage must carry the 32-byte alignment itself.
    alignas(32) unsigned char place[sizeof(KLib_FMA3)];
    KLib *placed = new (place) KLib_FMA3;
    QCOMPARE(static_cast<void *>(placed), static_cast<void *>(place));
    QCOMPARE(QByteArray(placed->getCpuString()), QByteArray("FMA3"));
    placed->~KLib();

    // Copies and assignments carry nothing but the class.
    KLib_AVX a;
    KLib_AVX b(a);
    b = a;
    QCOMPARE(QByteArray(b.getCpuString()), QByteArray("AVX"));
}

void tst_KLib::virtualTableOrder()
{
    // Operation slots 2..71 in order; the Itanium ABI gives the destructor two entries
    // (slots 1 and 2 of the table), so operation slot s sits at entry s + 1.
#define VSLOT(R, name, args) vtableIndex(static_cast<R(KLib::*) args>(&KLib::name))
    // Position in this list is the assertion: element i must sit at entry i + 3, for example pow2
    // for double at 3 and convertInt16ToDouble, element 40, at 43. VSLOT's cast selects one
    // overload by its signature. Callers built against this layout call by entry number, so moving
    // a declaration would send them to another function.
    const std::ptrdiff_t operations[] = {
        VSLOT(void, pow2, (double *, int)),
        VSLOT(void, pow2, (float *, int)),
        VSLOT(void, sqrt, (double *, int)),
        VSLOT(void, sqrt, (float *, int)),
        VSLOT(void, mul, (double *, const double *, const double *, int)),
        VSLOT(void, mul, (float *, const float *, const float *, int)),
        VSLOT(void, mul, (double *, const double *, int)),
        VSLOT(void, mul, (float *, const float *, int)),
        VSLOT(void, mul1, (double *, const double *, double, int)),
        VSLOT(void, mul1, (float *, const float *, float, int)),
        VSLOT(void, mul1, (double *, double, int)),
        VSLOT(void, mul1, (float *, float, int)),
        VSLOT(void, add, (double *, const double *, int)),
        VSLOT(void, add, (float *, const float *, int)),
        VSLOT(void, add1, (double *, double, int)),
        VSLOT(void, add1, (float *, float, int)),
        VSLOT(void, mulAdd,
              (double *, const double *, double, const double *, double, const double *, double, const double *, double,
               int)),
        VSLOT(void, mulAdd,
              (float *, const float *, float, const float *, float, const float *, float, const float *, float, int)),
        VSLOT(void, mulAdd, (double *, const double *, double, int)),
        VSLOT(void, mulAdd, (float *, const float *, float, int)),
        VSLOT(void, mulAdd, (double *, const double *, const double *, const double *, int)),
        VSLOT(void, mulAdd, (float *, const float *, const float *, const float *, int)),
        VSLOT(void, mulSub, (double *, const double *, const double *, const double *, int)),
        VSLOT(void, mulSub, (float *, const float *, const float *, const float *, int)),
        VSLOT(void, max, (double *, const double *, int)),
        VSLOT(void, max, (float *, const float *, int)),
        VSLOT(double, maxAll, (const double *, int)),
        VSLOT(float, maxAll, (const float *, int)),
        VSLOT(double, maxAbsAll, (const double *, int)),
        VSLOT(float, maxAbsAll, (const float *, int)),
        VSLOT(void, min, (double *, const double *, int)),
        VSLOT(void, min, (float *, const float *, int)),
        VSLOT(double, minAll, (const double *, int)),
        VSLOT(float, minAll, (const float *, int)),
        VSLOT(double, minAbsAll, (const double *, int)),
        VSLOT(float, minAbsAll, (const float *, int)),
        VSLOT(double, acc, (const double *, int)),
        VSLOT(float, acc, (const float *, int)),
        VSLOT(void, clamp, (double *, double, double, int)),
        VSLOT(void, clamp, (float *, float, float, int)),
        VSLOT(void, convertInt16ToDouble, (double *, const std::int16_t *, int)),
        VSLOT(void, convertInt24ToDouble, (double *, const std::uint8_t *, int)),
        VSLOT(void, convertFloatToDouble, (double *, const float *, int)),
        VSLOT(void, convertDoubleToFloat, (float *, const double *, int)),
        VSLOT(void, convertInt32ToInt16, (std::int16_t *, const std::int32_t *, int)),
        VSLOT(void, deinterleave, (float *const *, const float *, int, int)),
        VSLOT(void, deinterleave, (double *const *, const float *, int, int)),
        VSLOT(void, deinterleave, (float *const *, const double *, int, int)),
        VSLOT(void, deinterleave, (double *const *, const double *, int, int)),
        VSLOT(void, deinterleaveAdd, (float *const *, const float *, int, int)),
        VSLOT(void, deinterleaveAdd, (double *const *, const float *, int, int)),
        VSLOT(void, deinterleaveAdd, (float *const *, const double *, int, int)),
        VSLOT(void, deinterleaveAdd, (double *const *, const double *, int, int)),
        VSLOT(void, deinterleaveMul, (float *const *, const float *, float, int, int)),
        VSLOT(void, deinterleaveMul, (double *const *, const float *, double, int, int)),
        VSLOT(void, deinterleaveMul, (float *const *, const double *, float, int, int)),
        VSLOT(void, deinterleaveMul, (double *const *, const double *, double, int, int)),
        VSLOT(void, interleave, (float *, const float *const *, int, int)),
        VSLOT(void, interleave, (double *, const float *const *, int, int)),
        VSLOT(void, interleave, (float *, const double *const *, int, int)),
        VSLOT(void, interleave, (double *, const double *const *, int, int)),
        VSLOT(void, interleaveAdd, (float *, const float *const *, int, int)),
        VSLOT(void, interleaveAdd, (double *, const float *const *, int, int)),
        VSLOT(void, interleaveAdd, (float *, const double *const *, int, int)),
        VSLOT(void, interleaveAdd, (double *, const double *const *, int, int)),
        VSLOT(bool, isSilent, (const double *const *, int, int)),
        VSLOT(bool, isSilent, (const float *const *, int, int)),
        VSLOT(bool, isSilent, (const double *, int)),
        VSLOT(bool, isSilent, (const float *, int)),
        VSLOT(void, convolveCombine,
              (float *, float *, const float *, const float *, const float *, const float *, int)),
    };
#undef VSLOT
    // getCpuString comes ahead of the destructor, so it has entry 0 and the destructor has 1 and
    // 2.
    QCOMPARE(vtableIndex(&KLib::getCpuString), std::ptrdiff_t(0));
    QCOMPARE(std::size(operations), std::size_t(70));
    for (std::size_t i = 0; i < std::size(operations); ++i)
        QCOMPARE(operations[i], std::ptrdiff_t(i + 3));
    // The derived classes keep the root's layout.
    QCOMPARE(vtableIndex(static_cast<void (KLib_AVX2::*)(double *, const std::int16_t *, int)>(
                 &KLib_AVX2::convertInt16ToDouble)),
             std::ptrdiff_t(42 + 1));
    // The float mulSub is element 23 of the list, so its entry is 26 in the root and in KLib_FMA3
    // alike.
    QCOMPARE(vtableIndex(static_cast<void (KLib_FMA3::*)(float *, const float *, const float *, const float *, int)>(
                 &KLib_FMA3::mulSub)),
             std::ptrdiff_t(25 + 1));
}

void tst_KLib::reductions()
{
    // A plain KLib runs the root class's own code whatever the processor, so the expected values
    // do not depend on the class choice.
    KLib k;
    const double d[] = {-5, 3};
    const float f[] = {-5, 3};
    QCOMPARE(k.maxAbsAll(d, 2), 5.0);
    QCOMPARE(k.maxAbsAll(f, 2), 5.0f);
    QCOMPARE(k.minAbsAll(d, 2), 3.0);
    QCOMPARE(k.minAbsAll(f, 2), 3.0f);
    QCOMPARE(k.maxAll(d, 2), 3.0);
    QCOMPARE(k.maxAll(f, 2), 3.0f);
    QCOMPARE(k.minAll(d, 2), -5.0);
    QCOMPARE(k.minAll(f, 2), -5.0f);
    QCOMPARE(k.acc(d, 0), 0.0);
    QCOMPARE(k.acc(f, -3), 0.0f);

    // The comparison rule decides what a NaN does: in maxAll it replaces the running value
    // and the next element replaces it again.
    const double withNaN[] = {1, NAN, 0.5};
    QCOMPARE(k.maxAll(withNaN, 3), 0.5);
    QVERIFY(std::isnan(k.maxAll(withNaN, 2)));
    // The two minAll forms differ when a NaN meets: double keeps r only if r < x.
    const double dn[] = {1, NAN};
    const float fn[] = {1, NAN};
    QVERIFY(std::isnan(k.minAll(dn, 2)));
    QCOMPARE(k.minAll(fn, 2), 1.0f);
    // Strict index order in the element precision.
    const float order[] = {1e8f, 1, -1e8f, 1};
    // Floats near 1e8 are 8 apart, so 1e8 + 1 stays 1e8, the third element brings the sum to 0 and
    // the last to 1. Exact arithmetic would give 2.
    QCOMPARE(k.acc(order, 4), 1.0f);
    // Nothing to read: the start value, no access.
    QCOMPARE(k.maxAll(static_cast<const float *>(nullptr), 0), -FLT_MAX);
}

void tst_KLib::elementwise()
{
    KLib k;
    const double lo = 1, hi = 0;
    double c[] = {0.5, 1, 2};
    // With lo above hi the low limit is tested first and its result is not tested again: 0.5
    // becomes 1, while 1 and 2 pass lo and are cut to 0.
    k.clamp(c, lo, hi, 3);
    QCOMPARE(c[0], 1.0);
    QCOMPARE(c[1], 0.0);
    QCOMPARE(c[2], 0.0);
    double keep[] = {1.0000000001, NAN};
    k.clamp(keep, -2.0, 2.0, 2);
    // A detour through float would round this to 1, a difference of 1e-10, which QCOMPARE's
    // tolerance of about 1e-12 for doubles still detects.
    QCOMPARE(keep[0], 1.0000000001);
    QVERIFY(std::isnan(keep[1]));
    float cf[] = {0.5f, 1, 2};
    k.clamp(cf, 1.0f, 0.0f, 3);
    QCOMPARE(cf[0], 1.0f);
    QCOMPARE(cf[2], 0.0f);

    double d[] = {1, 2.5, -3};
    k.add(d, d, 3);
    QCOMPARE(d[1], 5.0);
    k.add(d, d, -1);
    k.mul1(d, 3.0, 0);
    QCOMPARE(d[2], -6.0);

    double s[] = {-1, -0.0, 4};
    k.sqrt(s, 3);
    QVERIFY(std::isnan(s[0]));
    QVERIFY(std::signbit(s[1]) && s[1] == 0);
    QCOMPARE(s[2], 2.0);

    // No fusing: with a*b = 1 - 2^-46 exactly, the product rounds to 1 first.
    const float a[] = {1.0f + 0x1p-23f}, b[] = {1.0f - 0x1p-23f}, m1[] = {-1.0f};
    float out[1];
    // One fused rounding would keep the exact product and give -2^-46 instead of 0.
    k.mulAdd(out, a, b, m1, 1);
    QCOMPARE(out[0], 0.0f);
    k.mulSub(out, a, b, a, 1);
    QCOMPARE(out[0], 1.0f - (1.0f + 0x1p-23f));

    // Terms in the order shown: ((w1*s1 + w2*s2) + w3*s3) + w4*s4, then + d.
    const double big[] = {1e16}, one[] = {1}, neg[] = {-1e16};
    double acc4[] = {0};
    k.mulAdd(acc4, big, 1.0, one, 1.0, neg, 1.0, one, 1.0, 1);
    // 1e16 + 1 rounds back to 1e16, the third term cancels it, and the fourth leaves 1; adding the
    // terms in pairs would give 0.
    QCOMPARE(acc4[0], 1.0);
}

void tst_KLib::conversions()
{
    KLib k;
    // Three samples with the low byte first, sign-extended and divided by 2^23: 0x800000 is
    // -8388608 and gives -1, 0x7fffff gives 1 - 2^-23, and 1 gives 2^-23.
    const std::uint8_t bytes[] = {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x00};
    double d[3];
    k.convertInt24ToDouble(d, bytes, 3);
    QCOMPARE(d[0], -1.0);
    QCOMPARE(d[1], 1.0 - 0x1p-23);
    QCOMPARE(d[2], 0x1p-23);

    const std::int16_t s16[] = {-32768, 16384};
    k.convertInt16ToDouble(d, s16, 2);
    QCOMPARE(d[0], -1.0);
    QCOMPARE(d[1], 0.5);

    // The root class keeps the low 16 bits: 70000 - 65536 = 4464 and -40000 + 65536 = 25536.
    const std::int32_t s32[] = {70000, -40000, 32767, -32768};
    std::int16_t n16[4];
    k.convertInt32ToInt16(n16, s32, 4);
    QCOMPARE(n16[0], std::int16_t(4464));
    QCOMPARE(n16[1], std::int16_t(25536));
    QCOMPARE(n16[2], std::int16_t(32767));
    QCOMPARE(n16[3], std::int16_t(-32768));

    const double wide[] = {1e300, -1e300, 1.0 + 0x1p-30};
    float narrow[3];
    k.convertDoubleToFloat(narrow, wide, 3);
    QCOMPARE(narrow[0], INFINITY);
    QCOMPARE(narrow[1], -INFINITY);
    QCOMPARE(narrow[2], 1.0f);
}

void tst_KLib::silence()
{
    KLib k;
    // The float limit lies between 1e-5 and 2e-5; the doubles below narrow theirs to between
    // 1.6e-5 and 1.61e-5, and the sign does not matter. A NaN counts as silent, and so does an
    // empty array.
    const float quiet[] = {1e-5f}, loud[] = {2e-5f}, nan[] = {NAN};
    QVERIFY(k.isSilent(quiet, 1));
    QVERIFY(!k.isSilent(loud, 1));
    QVERIFY(k.isSilent(nan, 1));
    QVERIFY(k.isSilent(loud, 0));
    const double dquiet[] = {1.6e-5, -1.6e-5}, dloud[] = {0, 1.61e-5};
    QVERIFY(k.isSilent(dquiet, 2));
    QVERIFY(!k.isSilent(dloud, 2));
    const double *channels[] = {dquiet, dloud};
    QVERIFY(!k.isSilent(channels, 2, 2));
    QVERIFY(k.isSilent(channels, 1, 2));
    QVERIFY(k.isSilent(channels, 0, 2));
    const float *fchannels[] = {quiet, nan};
    QVERIFY(k.isSilent(fchannels, 2, 1));
}

void tst_KLib::channels()
{
    KLib k;
    const float interleaved[] = {10, 20, 11, 21, 12, 22};
    float left[3], right[3];
    float *dst[] = {left, right};
    // The last arguments are channels and frames: frame i of channel c is element i * 2 + c, so
    // right[0] is element 1.
    k.deinterleave(dst, interleaved, 2, 3);
    QCOMPARE(left[2], 12.0f);
    QCOMPARE(right[0], 20.0f);
    float back[6] = {};
    const float *src[] = {left, right};
    k.interleave(back, src, 2, 3);
    QCOMPARE(std::memcmp(back, interleaved, sizeof back), 0);
    k.interleaveAdd(back, src, 2, 3);
    QCOMPARE(back[5], 44.0f);

    // Double to float rounds each sample before the gain: 1 + 2^-30 becomes 1, times 3.
    const double wide[] = {1.0 + 0x1p-30, 2};
    float one[2];
    float *single[] = {one};
    k.deinterleaveMul(single, wide, 3.0f, 1, 2);
    QCOMPARE(one[0], 3.0f);
    double dd[2] = {0.5, 0.5};
    double *ddst[] = {dd};
    k.deinterleaveAdd(ddst, interleaved, 1, 2);
    QCOMPARE(dd[1], 20.5);
    k.deinterleave(ddst, interleaved, 1, -1);
    QCOMPARE(dd[0], 10.5);
}

void tst_KLib::convolveCombine()
{
    KLib k;
    const float aRe[] = {1}, aIm[] = {2}, bRe[] = {3}, bIm[] = {4};
    float dRe[] = {0}, dIm[] = {0};
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i, added to a destination of zero.
    k.convolveCombine(dRe, dIm, aRe, aIm, bRe, bIm, 1);
    QCOMPARE(dRe[0], -5.0f);
    QCOMPARE(dIm[0], 10.0f);
}

void tst_KLib::moduleResolvesFamilyFromProgram()
{
    // This reference must outlive the call into the module, which returns a bare pointer and drops
    // its own reference.
    std::shared_ptr<KLib> mine = KLib::getInstance();
    // RTLD_NOW resolves the module's symbols at loading, so a program that does not export the
    // family fails here with dlerror's text.
    void *module = dlopen(ORV_KLIB_MODULE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    auto shared = reinterpret_cast<KLib *(*)()>(dlsym(module, "orvModuleSharedKLib"));
    auto created = reinterpret_cast<const char *(*)()>(dlsym(module, "orvModuleCpuString"));
    QVERIFY(shared && created);
    // Equal addresses mean that module and program share one holder, not one copy each.
    QCOMPARE(shared(), mine.get());
    QCOMPARE(QByteArray(created()), QByteArray(mine->getCpuString()));
    dlclose(module);
}

void tst_KLib::programExportsFamily()
{
    const QString program = QStringLiteral(ORV_BIN_DIR "/Orvane Raduziver");
    if (!QFileInfo::exists(program))
        QSKIP("the program is not built");
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), program});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    const QByteArray symbols = nm.readAllStandardOutput();
    // The names are Itanium-mangled: _ZTV marks virtual tables, nw and dl mark operator new and
    // delete. The leading space and the newline demand a whole name, so a longer one that starts
    // the same does not count.
    for (const char *name :
         {"_ZN4KLib11getInstanceEv", "_ZN4KLib6createEi", "_ZN4KLib10getCpuTypeEv", "_ZN4KLibnwEm", "_ZN4KLibdlEPv",
          "_ZTV4KLib", "_ZTV9KLib_SSE2", "_ZTV10KLib_SSSE3", "_ZTV8KLib_AVX", "_ZTV9KLib_FMA3", "_ZTV9KLib_AVX2",
          "_ZN9KLib_AVX220convertInt16ToDoubleEPdPKsi", "_ZN8KLib_AVX3accEPKfi"})
        QVERIFY2(symbols.contains(QByteArray(QByteArray(" ") + name + "\n")), name);
}

QTEST_GUILESS_MAIN(tst_KLib)
#include "tst_klib.moc"
