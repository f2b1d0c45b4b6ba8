// The ZIZE block codec: payloads assembled field by field from the format's rules, the
// encoder's choices, round trips of every kind of signal, short and hostile payloads, the
// processor features and the variant choice, and every decoder variant giving one result.
#include "zizecodecfixture.h"

class TestZizeCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void goldenPayloads_data();
    void goldenPayloads();
    void encoderChoices_data();
    void encoderChoices();
    void roundTrips_data();
    void roundTrips();
    void truncatedPayloads();
    void invalidPayloads_data();
    void invalidPayloads();
    void hostileBytesAgreeAcrossVariants();
    void encoderCapacity();
    void cpuFeatures_data();
    void cpuFeatures();
    void variantChoice_data();
    void variantChoice();

private:
    std::vector<DecoderVariant> m_decoders;
};

void TestZizeCodec::initTestCase()
{
    m_decoders = runnableDecoders();
    QVERIFY(!m_decoders.empty());
    qInfo("decoder in use: %s; variants tested: %zu", selectedDecoderName(), m_decoders.size());
}

// Payloads written from the format's rules alone decode to the expected values in every variant.
void TestZizeCodec::goldenPayloads_data()
{
    QTest::addColumn<Bytes>("payload");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("channels");
    QTest::addColumn<Values>("expected");

    // Mode 0; predictor code 1 (order 0), shift 0, parameter code 0: 2 + 9 bits.
    QTest::newRow("silent mono, as bytes") << Bytes{0x04, 0xf8} << 5 << 1 << Values(5, 0);
    QTest::newRow("silent channels, 3 of them") << Payload()
                                                       .field(0, 2)
                                                       .field(1, 3)
                                                       .unary(0)
                                                       .field(0, 5)
                                                       .field(1, 3)
                                                       .unary(0)
                                                       .field(0, 5)
                                                       .field(1, 3)
                                                       .unary(0)
                                                       .field(0, 5)
                                                       .bytes()
                                                << 4 << 3 << Values(12, 0);
    // Mode 1: channel 0 only, copied into channel 1. Order 1 in two sections: [5], then [0, 0].
    QTest::newRow("identical pair")
        << Payload().field(1, 2).field(2, 3).unary(0).field(4, 5).rice(10, 3).field(0, 5).bytes() << 3 << 2
        << Values{5, 5, 5, 5, 5, 5};
    QTest::newRow("identical pair, as bytes") << Bytes{0x09, 0x49, 0xe0, 0xff} << 3 << 2 << Values{5, 5, 5, 5, 5, 5};
    // Shift 4: the stored values 1, 3, −2, 5 come back times 16.
    QTest::newRow("shift 4")
        << Payload().field(0, 2).field(1, 3).unary(4).field(3, 5).rice(2, 2).rice(6, 2).rice(3, 2).rice(10, 2).bytes()
        << 4 << 1 << Values{16, 48, -32, 80};
    // Mid/side: S = 3, −7 and M = 3, −2 give L = 5, −5 and R = 2, 2.
    QTest::newRow("mid/side, odd differences") << Payload()
                                                      .field(2, 2)
                                                      .field(1, 3)
                                                      .unary(0)
                                                      .field(4, 5)
                                                      .rice(6, 3)
                                                      .rice(13, 3)
                                                      .field(1, 3)
                                                      .unary(0)
                                                      .field(4, 5)
                                                      .rice(6, 3)
                                                      .rice(3, 3)
                                                      .bytes()
                                               << 2 << 2 << Values{5, 2, -5, 2};
    // Order −1 stores the running sum: 3, 1 decode to 3, −2.
    QTest::newRow("order -1")
        << Payload().field(0, 2).field(0, 3).unary(0).field(3, 5).rice(6, 2).field(1, 5).rice(2, 0).bytes() << 2 << 1
        << Values{3, -2};
    // Order 6 with 6 ≥ 3 frames: one section; 1, 0, 0 integrated six times.
    QTest::newRow("order 6 in 3 frames")
        << Payload().field(0, 2).field(7, 3).unary(0).field(1, 5).rice(2, 0).rice(0, 0).rice(0, 0).bytes() << 3 << 1
        << Values{1, 6, 21};
    // Order 2, two sections, the second one silent: the integrators run on.
    QTest::newRow("order 2, silent tail")
        << Payload().field(0, 2).field(3, 3).unary(0).field(3, 5).rice(2, 2).rice(2, 2).field(0, 5).bytes() << 5 << 1
        << Values{1, 3, 5, 7, 9};
    // Mode 3 on a pair: two channels coded on their own.
    QTest::newRow("independent pair") << Payload()
                                             .field(3, 2)
                                             .field(1, 3)
                                             .unary(0)
                                             .field(1, 5)
                                             .rice(2, 0)
                                             .rice(4, 0)
                                             .field(1, 3)
                                             .unary(1)
                                             .field(0, 5)
                                             .bytes()
                                      << 2 << 2 << Values{1, 0, 2, 0};
    // Zero frames: the mode, then per channel a predictor code, a shift and one parameter code
    // (here a non-zero one with no residuals behind it).
    QTest::newRow("zero frames")
        << Payload().field(0, 2).field(1, 3).unary(0).field(9, 5).field(4, 3).unary(2).field(0, 5).bytes() << 0 << 2
        << Values{};
    // A quotient of 80 ones runs past the reader's buffered bits.
    QTest::newRow("quotient of 40") << Payload().field(0, 2).field(1, 3).unary(0).field(1, 5).rice(80, 0).bytes() << 1
                                    << 1 << Values{40};
    QTest::newRow("k 30, int32 extremes")
        << Payload().field(0, 2).field(1, 3).unary(0).field(31, 5).rice(0xffffffffu, 30).rice(0xfffffffeu, 30).bytes()
        << 2 << 1 << Values{INT32_MIN, INT32_MAX};
    QTest::newRow("shift 31") << Payload().field(0, 2).field(1, 3).unary(31).field(1, 5).rice(1, 0).rice(0, 0).bytes()
                              << 2 << 1 << Values{INT32_MIN, 0};
}

void TestZizeCodec::goldenPayloads()
{
    QFETCH(Bytes, payload);
    QFETCH(int, frames);
    QFETCH(int, channels);
    QFETCH(Values, expected);
    QCOMPARE(payload.size() % 2, 0u);
    for (const DecoderVariant &variant : m_decoders) {
        const Decoded d = decode(variant.decode, payload, frames, channels);
        QVERIFY2(d.result == 0, variant.name);
        QVERIFY2(d.values == expected, variant.name);
    }
}

// The encoder writes exactly the fields its rules choose: the same payloads as above.
void TestZizeCodec::encoderChoices_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("stereoMode");
    QTest::addColumn<Bytes>("expected");

    QTest::newRow("silent channel costs 9 bits") << Values(5, 0) << 1 << 0 << Bytes{0x04, 0xf8};
    // Equal channels give mode 1 whatever the stereo mode; order 1 costs 3 bits against 9.
    QTest::newRow("identical pair") << Values{5, 5, 5, 5, 5, 5} << 2 << 2 << Bytes{0x09, 0x49, 0xe0, 0xff};
    QTest::newRow("identical pair, no mid/side") << Values{5, 5, 5, 5, 5, 5} << 2 << 0 << Bytes{0x09, 0x49, 0xe0, 0xff};
    // Shift 4; differences and the running sum cost 9 bits against 8: order 0; k = 2.
    QTest::newRow("shift 4")
        << Values{16, 48, -32, 80} << 1 << 0
        << Payload().field(0, 2).field(1, 3).unary(4).field(3, 5).rice(2, 2).rice(6, 2).rice(3, 2).rice(10, 2).bytes();
    // S stays at order 0 (k = 3); M's running sum is cheaper (3 bits against 4): order −1 in two
    // sections, k = 2 for [3] and k = 0 for [1].
    QTest::newRow("mid/side") << Values{5, 2, -5, 2} << 2 << 2
                              << Payload()
                                     .field(2, 2)
                                     .field(1, 3)
                                     .unary(0)
                                     .field(4, 5)
                                     .rice(6, 3)
                                     .rice(13, 3)
                                     .field(0, 3)
                                     .unary(0)
                                     .field(3, 5)
                                     .rice(6, 2)
                                     .field(1, 5)
                                     .rice(2, 0)
                                     .bytes();
    // Without mid/side the pair is coded as it is (mode 3). L = 5, −5: its running sum 5, 0
    // costs 3 bits against 6 (order −1; [5] with k = 3, [0] silent). R = 2, 2: shift 1, then
    // order 1 (1 bit against 2; [1] with k = 0, [0] silent).
    QTest::newRow("pair without mid/side") << Values{5, 2, -5, 2} << 2 << 0
                                           << Payload()
                                                  .field(3, 2)
                                                  .field(0, 3)
                                                  .unary(0)
                                                  .field(4, 5)
                                                  .rice(10, 3)
                                                  .field(0, 5)
                                                  .field(2, 3)
                                                  .unary(1)
                                                  .field(1, 5)
                                                  .rice(2, 0)
                                                  .field(0, 5)
                                                  .bytes();
    QTest::newRow("zero frames, pair") << Values{} << 2 << 2 << Bytes{0x05, 0xf8};
    QTest::newRow("zero frames, mono") << Values{} << 1 << 2 << Bytes{0x04, 0xf8};
    // A ramp: each difference is cheaper up to order 2 (residuals 1, −1, 0, 0 …).
    QTest::newRow("ramp takes order 2")
        << Values{1, 2, 3, 4, 5, 6, 7} << 1 << 0
        << Payload().field(0, 2).field(3, 3).unary(0).field(1, 5).rice(2, 0).rice(0, 0).field(0, 5).bytes();
}

void TestZizeCodec::encoderChoices()
{
    QFETCH(Values, values);
    QFETCH(int, channels);
    QFETCH(int, stereoMode);
    QFETCH(Bytes, expected);
    const Values original = values;
    const Bytes payload = encode(values, channels, stereoMode);
    QCOMPARE(payload, expected);
    for (const DecoderVariant &variant : m_decoders)
        QVERIFY2(decode(variant.decode, payload, int(original.size()) / channels, channels).values == original,
                 variant.name);
}

void TestZizeCodec::roundTrips_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("bits");

    const struct
    {
        const char *name;
        Signal signal;
    } kinds[] = {
        {"walk", Signal::Walk},       {"noise", Signal::Noise}, {"constant", Signal::Constant},
        {"shifted", Signal::Shifted}, {"sine", Signal::Sine},   {"equal pair", Signal::Pair},
    };
    for (const auto &s : kinds) {
        for (int bits : {8, 16, 24}) {
            const QByteArray name = QByteArray(s.name) + ", " + QByteArray::number(bits) + " bits";
            QTest::newRow(name.constData()) << int(s.signal) << bits;
        }
    }
    QTest::newRow("int32 extremes") << int(Signal::Extremes) << 32;
    QTest::newRow("32-bit noise") << int(Signal::Noise) << 32;
}

// Any values come back unchanged through both stereo choices and every decoder variant, from
// one to eight channels and from 0 to 1,024 frames.
void TestZizeCodec::roundTrips()
{
    QFETCH(int, signal);
    QFETCH(int, bits);
    std::mt19937 rng(std::uint32_t(signal * 100 + bits));
    for (int channels = 1; channels <= 8; ++channels) {
        for (int frames : {0, 1, 2, 3, 6, 7, 100, 1024 / channels, 1024}) {
            const Values original = makeSignal(Signal(signal), frames, channels, bits, rng);
            for (int stereoMode : {0, 2}) {
                const Bytes payload = encode(original, channels, stereoMode);
                QCOMPARE(payload.size() % 2, 0u);
                for (const DecoderVariant &variant : m_decoders) {
                    const Decoded d = decode(variant.decode, payload, frames, channels);
                    if (d.result != 0 || d.values != original) {
                        qWarning("%s: %d channels, %d frames, stereo mode %d", variant.name, channels, frames,
                                 stereoMode);
                        QFAIL("round trip changed the values");
                    }
                }
            }
        }
    }
}

// Cut short anywhere before its last field, a payload is reported as too short; without the
// bytes that hold padding only it still decodes.
void TestZizeCodec::truncatedPayloads()
{
    std::mt19937 rng(7);
    for (int channels : {1, 2, 3}) {
        for (Signal signal : {Signal::Walk, Signal::Noise, Signal::Sine}) {
            const int frames = 300;
            const Values original = makeSignal(signal, frames, channels, 16, rng);
            const Bytes payload = encode(original, channels);
            for (const DecoderVariant &variant : m_decoders) {
                std::size_t firstWhole = payload.size() + 1;
                for (std::size_t length = 0; length <= payload.size(); ++length) {
                    // An exact-size copy, so a read past its end is the sanitizers' to see.
                    const Bytes cut(payload.begin(), payload.begin() + std::ptrdiff_t(length));
                    const Decoded d = decode(variant.decode, cut, frames, channels);
                    if (d.result == 0) {
                        firstWhole = std::min(firstWhole, length);
                        QVERIFY2(d.values == original, variant.name);
                    } else {
                        QCOMPARE(d.result, int(PayloadTooShort));
                        QVERIFY2(length < firstWhole, "a longer payload failed after a shorter one decoded");
                    }
                }
                // Only the padding (up to 7 bits and the 0xFF of an odd count) may be missing.
                QVERIFY(firstWhole + 1 >= payload.size());
            }
        }
    }
}

void TestZizeCodec::invalidPayloads_data()
{
    QTest::addColumn<Bytes>("payload");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("result");

    const Bytes silentPair = Payload().field(1, 2).field(1, 3).unary(0).field(0, 5).bytes();
    const Bytes silentMidSide =
        Payload().field(2, 2).field(1, 3).unary(0).field(0, 5).field(1, 3).unary(0).field(0, 5).bytes();
    QTest::newRow("mode 1, one channel") << silentPair << 4 << 1 << int(InvalidPayload);
    QTest::newRow("mode 1, three channels") << silentPair << 4 << 3 << int(InvalidPayload);
    QTest::newRow("mode 2, one channel") << silentMidSide << 4 << 1 << int(InvalidPayload);
    QTest::newRow("mode 2, four channels") << silentMidSide << 4 << 4 << int(InvalidPayload);
    QTest::newRow("shift 32") << Payload().field(0, 2).field(1, 3).unary(32).field(0, 5).bytes() << 4 << 1
                              << int(InvalidPayload);
    // Mode 3 on one channel, order 6, and a shift whose ones run to the end of the payload.
    QTest::newRow("shift of every bit") << Bytes(64, 0xff) << 4 << 1 << int(PayloadTooShort);
    // A quotient that runs to the end of the payload ends there.
    Bytes endless = Payload().field(0, 2).field(1, 3).unary(0).field(1, 5).bytes();
    endless.resize(4096, 0xff);
    QTest::newRow("quotient without end") << endless << 1024 << 1 << int(PayloadTooShort);
    QTest::newRow("empty payload") << Bytes{} << 4 << 1 << int(PayloadTooShort);
    QTest::newRow("one byte, pair") << Bytes{0x05} << 0 << 2 << int(PayloadTooShort);
    QTest::newRow("negative frames") << Bytes{0x04, 0xf8} << -1 << 1 << int(InvalidArguments);
    QTest::newRow("no channels") << Bytes{0x04, 0xf8} << 4 << 0 << int(InvalidArguments);
}

void TestZizeCodec::invalidPayloads()
{
    QFETCH(Bytes, payload);
    QFETCH(int, frames);
    QFETCH(int, channels);
    QFETCH(int, result);
    for (const DecoderVariant &variant : m_decoders) {
        if (frames >= 0 && channels > 0) {
            QCOMPARE(decode(variant.decode, payload, frames, channels).result, result);
            continue;
        }
        Values area(16, kSentinel);
        QCOMPARE(variant.decode(area.data(), frames, channels, payload.data(), int(payload.size())), result);
        QCOMPARE(area, Values(16, kSentinel));
    }
}

// Random and mutated bytes never take a decoder outside its buffers, and every variant gives
// the same result and the same values.
void TestZizeCodec::hostileBytesAgreeAcrossVariants()
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> byte(0, 255);
    const Bytes valid = encode(makeSignal(Signal::Walk, 512, 2, 16, rng), 2);
    for (int round = 0; round < 600; ++round) {
        Bytes payload;
        const int frames = int(rng() % 1025);
        const int channels = 1 + int(rng() % 4);
        if (round % 2) {
            payload = valid;
            for (int flips = 0; flips < 4; ++flips)
                payload[rng() % payload.size()] ^= std::uint8_t(1 << (rng() % 8));
        } else {
            payload.resize(1 + rng() % 600);
            for (auto &b : payload)
                b = std::uint8_t(byte(rng));
        }
        const Decoded reference = decode(m_decoders.front().decode, payload, frames, channels);
        QVERIFY(reference.result >= 0 && reference.result <= int(InvalidPayload));
        for (const DecoderVariant &variant : m_decoders) {
            const Decoded d = decode(variant.decode, payload, frames, channels);
            QCOMPARE(d.result, reference.result);
            QVERIFY2(d.values == reference.values, variant.name);
        }
    }
}

// The padded payload must fit: one byte less than needed gives −1, exactly enough the same bytes.
void TestZizeCodec::encoderCapacity()
{
    std::mt19937 rng(5);
    const Values values = makeSignal(Signal::Noise, 200, 2, 16, rng);
    const Bytes payload = encode(values, 2);
    Bytes out(payload.size());
    Values work = values;
    QCOMPARE(compress_audio_block(work.data(), 200, 2, 2, out.data(), int(out.size()) - 1), -1);
    work = values;
    QCOMPARE(compress_audio_block(work.data(), 200, 2, 2, out.data(), int(out.size())), int(payload.size()));
    QCOMPARE(out, payload);
    work = values;
    QCOMPARE(compress_audio_block(work.data(), 200, 2, 2, out.data(), 0), -1);
    QCOMPARE(compress_audio_block(work.data(), -1, 2, 2, out.data(), int(out.size())), -1);
}

void TestZizeCodec::cpuFeatures_data()
{
    QTest::addColumn<std::uint32_t>("ecx1");
    QTest::addColumn<std::uint32_t>("edx1");
    QTest::addColumn<std::uint32_t>("ebx7");
    QTest::addColumn<std::uint32_t>("ecxExt");
    QTest::addColumn<qulonglong>("xcr0");
    QTest::addColumn<std::uint32_t>("expected");

    const std::uint32_t sse = bit(0) | bit(9) | bit(19) | bit(20) | bit(23);
    const std::uint32_t sseFeatures = CpuSSE2 | CpuSSE3 | CpuSSSE3 | CpuSSE41 | CpuSSE42 | CpuPOPCNT;
    const std::uint32_t avxEcx = sse | bit(27) | bit(28) | bit(29) | bit(12);
    const std::uint32_t leaf7 = bit(3) | bit(5) | bit(8) | bit(16);
    const std::uint32_t withAvx = sseFeatures | CpuAVX | CpuF16C | CpuFMA | CpuBMI1 | CpuAVX2 | CpuBMI2;

    QTest::newRow("SSE only") << sse << bit(26) << 0u << 0u << 0ull << sseFeatures;
    QTest::newRow("LZCNT from the extended leaf") << sse << bit(26) << 0u << bit(5) << 0ull << (sseFeatures | CpuLZCNT);
    QTest::newRow("everything, AVX-512 state saved")
        << avxEcx << bit(26) << leaf7 << 0u << 0xe7ull << (withAvx | CpuAVX512F);
    QTest::newRow("AVX-512 state not saved") << avxEcx << bit(26) << leaf7 << 0u << 0x7ull << withAvx;
    // Without the operating system's AVX state nothing that depends on it is reported, BMI included.
    QTest::newRow("AVX state not saved") << avxEcx << bit(26) << leaf7 << 0u << 0x3ull << sseFeatures;
    QTest::newRow("no OSXSAVE") << (avxEcx & ~bit(27)) << bit(26) << leaf7 << 0u << 0x7ull << sseFeatures;
    QTest::newRow("no AVX") << (avxEcx & ~bit(28)) << bit(26) << leaf7 << 0u << 0x7ull << sseFeatures;
}

void TestZizeCodec::cpuFeatures()
{
    QFETCH(std::uint32_t, ecx1);
    QFETCH(std::uint32_t, edx1);
    QFETCH(std::uint32_t, ebx7);
    QFETCH(std::uint32_t, ecxExt);
    QFETCH(qulonglong, xcr0);
    QFETCH(std::uint32_t, expected);
    FakeCpu cpu;
    cpu.ecx1 = ecx1;
    cpu.edx1 = edx1;
    cpu.ebx7 = ebx7;
    cpu.ecxExt = ecxExt;
    cpu.xcr0 = xcr0;
    QCOMPARE(detectCpuFeatures(cpu), expected);
    // XGETBV faults unless the operating system enabled it.
    if (!(ecx1 & bit(27)))
        QVERIFY(!cpu.xgetbvRead);

    FakeCpu ancient;
    ancient.maxLeaf = 0;
    QCOMPARE(detectCpuFeatures(ancient), 0u);
}

void TestZizeCodec::variantChoice_data()
{
    QTest::addColumn<std::uint32_t>("features");
    QTest::addColumn<QByteArray>("variant");

    QTest::newRow("SSE2") << std::uint32_t(CpuSSE2) << QByteArray("baseline");
    QTest::newRow("AVX") << std::uint32_t(CpuSSE2 | CpuAVX) << QByteArray("AVX");
    QTest::newRow("AVX2 and BMI") << std::uint32_t(CpuSSE2 | CpuAVX | CpuAVX2 | CpuBMI1 | CpuBMI2)
                                  << QByteArray("AVX2");
    QTest::newRow("AVX2 without BMI2") << std::uint32_t(CpuSSE2 | CpuAVX | CpuAVX2 | CpuBMI1) << QByteArray("AVX");
    QTest::newRow("BMI without AVX") << std::uint32_t(CpuSSE2 | CpuBMI1 | CpuBMI2) << QByteArray("baseline");
}

void TestZizeCodec::variantChoice()
{
    QFETCH(std::uint32_t, features);
    QFETCH(QByteArray, variant);
    QCOMPARE(QByteArray(chooseDecoder(features).name), variant);
}

QTEST_GUILESS_MAIN(TestZizeCodec)
#include "tst_zizecodec.moc"
