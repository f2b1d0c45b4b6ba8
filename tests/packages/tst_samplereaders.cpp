/*
 * Checks that sample audio embedded in a larger file is opened, decoded and refused correctly,
 * whether stored plain or scrambled. Generators build WAVE or FLAC bytes from known samples,
 * embed() surrounds them with junk on disk, and openAudioFileAt() must hand back exactly those
 * samples from the given offset and length. Failures are compared by message text through
 * errorOf(). The remaining tests exercise the file wrapper's open modes and compare the scrambling
 * routine with a slow byte-by-byte reference.
 */
#include "packages/audiofile.h"
#include "packages/flacreader.h"
#include "packages/samplescrambling.h"
#include "packages/toolkitfile.h"
#include "tests/support/testsupport.h"
#include "tests/support/zonextgenerator.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace xqj::zonext;
using testsupport::WaveLayout;

// Lets a WaveLayout be stored in a QVariant, which addColumn() and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WaveLayout)

namespace {

constexpr qint64 kOffset = 1001; // sample files lie inside a larger file, at an odd offset

// Writes junk, the sample file and more junk; the sample file starts at kOffset.
QString embed(const QByteArray &sampleFile, bool scrambled)
{
    // Works on its own copy, so the caller's bytes stay plain for comparison. Scrambling positions
    // count from 0 at the start of the sample file, not of the enclosing file, so the key does not
    // depend on kOffset.
    QByteArray stored = sampleFile;
    if (scrambled)
        testsupport::scrambleSampleData(stored, 0);
    const QString path = testsupport::testRoot() + QStringLiteral("/sample.bin");
    QDir().mkpath(testsupport::testRoot());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write");
    // The junk on both sides is plain and recognisable. A reader that ignores the offset or runs
    // past its region returns 'J' or 'T' bytes, and the comparison with the samples fails.
    file.write(QByteArray(kOffset, 'J') + stored + QByteArray(77, 'T'));
    return path;
}

QByteArray readAll(AudioFile &audio)
{
    IAudioFileReader &reader = *audio.reader;
    // The buffer is filled with 0xAB so that frames the reader never wrote cannot pass for
    // silence. The frame count is widened before the multiplication, which keeps the product from
    // being computed in int. The reader must not be null here.
    QByteArray bytes(qsizetype(reader.frameCount()) * reader.channels() * reader.bytesPerSample(), '\xAB');
    // A count of -1 asks for everything from the first frame on. The return value is the number of
    // frames delivered, and the buffer is cut to it, so a short read shows up as a size mismatch.
    const qint64 frames = audio.readFrames(bytes.data(), 0, -1);
    bytes.truncate(qsizetype(frames * reader.channels() * reader.bytesPerSample()));
    return bytes;
}

// An empty result means that nothing was thrown. Exceptions not derived from std::runtime_error
// pass through and fail the test by themselves.
QString errorOf(const std::function<void()> &open)
{
    try {
        open();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The sample readers: RIFF/WAVE and FLAC files inside larger files, plain and scrambled, and
// the refusals of broken ones; the position scrambling itself.
class TestSampleReaders : public QObject
{
    Q_OBJECT

private slots:
    void init() { testsupport::resetTestRoot(); }

    void riffWave_data()
    {
        QTest::addColumn<WaveLayout>("layout");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<int>("formatTag");
        // A loop start of 0 doubles as "no loop" in these rows; riffWave() then expects a loop end
        // of 0 as well.
        QTest::addColumn<int>("loopStart");
        QTest::addColumn<float>("level");

        WaveLayout plain;
        QTest::newRow("plain stereo 16") << plain << qint64(1000) << false << 1 << 0 << 1.0f;
        WaveLayout extensible;
        // The 40-byte fmt chunk is the extensible form, and the reader is expected to report its
        // tag 0xFFFE as it stands in the file.
        extensible.fmtSize = 40;
        extensible.bitsPerSample = 24;
        extensible.channels = 1;
        QTest::newRow("40-byte fmt, 24-bit") << extensible << qint64(333) << true << 0xFFFE << 0 << 1.0f;
        WaveLayout eighteen;
        eighteen.fmtSize = 18;
        eighteen.withLevel = true;
        eighteen.level = 0.25f;
        QTest::newRow("18-byte fmt, ZON0") << eighteen << qint64(10) << false << 1 << 0 << 0.25f;
        WaveLayout noLoops;
        noLoops.loops = 0;
        QTest::newRow("smpl without loops") << noLoops << qint64(64) << true << 1 << 0 << 1.0f;
        WaveLayout loop;
        loop.loops = 1;
        loop.loopStart = 17;
        loop.loopEnd = 40;
        loop.junkBytes = 7; // odd-sized chunk, skipped without a pad byte
        QTest::newRow("loop, odd junk chunk") << loop << qint64(50) << false << 1 << 17 << 1.0f;
        // Copied from the previous layout, so the loop and the odd junk chunk stay in. Five mono
        // frames of 3 bytes make 15 data bytes, which is odd and brings in the pad byte before the
        // "smpl" chunk.
        WaveLayout oddData = loop;
        oddData.channels = 1;
        oddData.bitsPerSample = 24;
        oddData.smplAfterData = true; // read after the data's pad byte
        oddData.withLevel = true;
        oddData.level = 2.0f;
        QTest::newRow("odd data, smpl after it") << oddData << qint64(5) << true << 1 << 17 << 2.0f;
    }

    void riffWave()
    {
        QFETCH(WaveLayout, layout);
        QFETCH(qint64, frames);
        QFETCH(bool, scrambled);
        QFETCH(int, formatTag);
        QFETCH(int, loopStart);
        QFETCH(float, level);
        const int bytesPerSample = layout.bitsPerSample / 8;
        const QByteArray samples = testsupport::makeSamples(3, layout.channels, frames, bytesPerSample);
        const auto wave = testsupport::makeWave(layout, samples);
        // The region length is the exact size of the WAVE bytes, so the trailing junk lies just
        // outside what the reader may touch.
        AudioFile audio = openAudioFileAt(embed(wave.bytes, scrambled), kOffset, wave.bytes.size(), scrambled);
        QCOMPARE(audio.format, int(AudioFile::RiffWave));
        QVERIFY(audio.reader);
        IAudioFileReader &reader = *audio.reader;
        QCOMPARE(reader.formatTag(), formatTag);
        QCOMPARE(reader.channels(), layout.channels);
        QCOMPARE(reader.sampleRate(), layout.sampleRate);
        QCOMPARE(reader.bytesPerSample(), bytesPerSample);
        QCOMPARE(qint64(reader.frameCount()), frames);
        QCOMPARE(reader.loopStart(), loopStart);
        QCOMPARE(reader.loopEnd(), loopStart ? int(layout.loopEnd) : 0);
        QCOMPARE(reader.levelFactor(), level);
        // Offsets reported by the reader are relative to the sample file. makeWave() computed this
        // one before embed() moved the bytes to kOffset.
        QCOMPARE(reader.dataOffset(), wave.dataOffset);
        QCOMPARE(readAll(audio), samples); // exactly the "data" chunk
        QCOMPARE(reader.position(), wave.dataOffset + samples.size());
        // From a later frame, and a count past the end stops at the end.
        QByteArray tail(samples.size(), '\0');
        // Starting at frame 1 leaves frames - 1 to read; the request for frames + 5 is shortened
        // and does not fail.
        QCOMPARE(audio.readFrames(tail.data(), 1, frames + 5), frames - 1);
        QCOMPARE(tail.left(samples.size() - layout.channels * bytesPerSample),
                 samples.mid(layout.channels * bytesPerSample));
        // A seek beyond the last frame is refused, but moving to the byte just past the region is
        // allowed and counts as the end.
        QVERIFY(!reader.seekFrame(int(frames) + 1));
        QVERIFY(reader.seekBytes(int(wave.bytes.size())));
        QVERIFY(reader.isAtEnd());
    }

    void riffRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The region length is separate from the bytes written, so a row can cut the region short
        // while the file continues behind it.
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("error");
        const QByteArray samples = testsupport::makeSamples(5, 2, 100, 2);
        const QByteArray wave = testsupport::makeWave(WaveLayout{}, samples).bytes;
        QTest::newRow("region ends inside data") << wave << qint64(wave.size() - 3) << "Truncated RIFF chunk";
        // 12 bytes of RIFF header, 8 of chunk header and 16 of fmt body leave the region ending 5
        // bytes into the next 8-byte chunk header.
        QTest::newRow("region ends inside a header") << wave << qint64(12 + 8 + 16 + 5) << "Truncated RIFF chunk";
        QByteArray notWave = wave;
        notWave.replace(8, 4, "AVI ");
        QTest::newRow("not WAVE") << notWave << qint64(notWave.size()) << "Not a RIFF WAVE file";
        QTest::newRow("shorter than a RIFF header") << wave.left(8) << qint64(8) << "Not a RIFF WAVE file";
        QByteArray shortFmt = wave;
        // Byte 16 is the low byte of the fmt chunk's size. A size of 12 is below the 16 bytes the
        // basic format fields need.
        shortFmt[16] = 12;
        QTest::newRow("fmt of 12 bytes") << shortFmt << qint64(shortFmt.size()) << "Invalid fmt chunk";
        QByteArray noChannels = wave;
        // Byte 22 is the low byte of the channel count. The fmt chunk is still well-formed in
        // size, so the error appears only when the data chunk is reached.
        noChannels[22] = 0;
        QTest::newRow("zero channels") << noChannels << qint64(noChannels.size())
                                       << "Wave data before a valid fmt chunk";
        QByteArray eightBits = wave;
        eightBits[34] = 4; // 4 bits per sample: no whole byte
        QTest::newRow("under a byte per sample")
            << eightBits << qint64(eightBits.size()) << "Wave data before a valid fmt chunk";
        QByteArray dataFirst("WAVE");
        // Lengths are given explicitly because the literals contain NUL bytes that would otherwise
        // end them. The RIFF size 0x10 is 16: 4 for "WAVE", 8 for the chunk header and 4 for
        // "abcd".
        dataFirst += QByteArray("data\x04\0\0\0abcd", 12);
        dataFirst.prepend(QByteArray("RIFF\x10\0\0\0", 8));
        QTest::newRow("data before fmt") << dataFirst << qint64(dataFirst.size())
                                         << "Wave data before a valid fmt chunk";
        WaveLayout loop;
        loop.loops = 1;
        QByteArray cutSmpl = testsupport::makeWave(loop, samples).bytes;
        const qsizetype smpl = cutSmpl.indexOf("smpl");
        // 36 bytes is the fixed part of a "smpl" chunk and each loop record takes 24 more. The
        // loop count still says 1, so the record would start where the chunk now ends.
        cutSmpl[smpl + 4] = 36; // one loop announced, no room for it
        QTest::newRow("smpl loop missing") << cutSmpl << qint64(cutSmpl.size()) << "Invalid smpl chunk";
    }

    void riffRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, length);
        QFETCH(QString, error);
        const QString path = embed(bytes, false);
        // The returned AudioFile is discarded, as these rows must fail while opening, before any
        // frame is read.
        QCOMPARE(errorOf([&] { openAudioFileAt(path, kOffset, length, false); }), error);
    }

    void flac_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("withLevel");
        QTest::addColumn<bool>("scrambled");
        QTest::newRow("16-bit stereo, ZON0") << 16 << 2 << true << false;
        QTest::newRow("16-bit mono, scrambled") << 16 << 1 << false << true;
        QTest::newRow("24-bit stereo, ZON0, scrambled") << 24 << 2 << true << true;
        QTest::newRow("24-bit mono") << 24 << 1 << false << false;
    }

    void flac()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(bool, withLevel);
        QFETCH(bool, scrambled);
        const qint64 frames = 10000; // several FLAC blocks
        const QByteArray samples = testsupport::makeSamples(9, channels, frames, bits / 8);
        const float level = 0.75f;
        // The generator takes a pointer to the level; null leaves it out, and the reader must then
        // report a factor of 1.
        const QByteArray flac = testsupport::makeFlac(samples, channels, bits, 48000, withLevel ? &level : nullptr);
        AudioFile audio = openAudioFileAt(embed(flac, scrambled), kOffset, flac.size(), scrambled);
        QCOMPARE(audio.format, int(AudioFile::Flac));
        QVERIFY(audio.reader);
        IAudioFileReader &reader = *audio.reader;
        // A FLAC stream has no WAVE format tag and no data chunk, so both the tag and the data
        // offset are reported as 0.
        QCOMPARE(reader.formatTag(), 0);
        QCOMPARE(reader.channels(), channels);
        QCOMPARE(reader.sampleRate(), 48000);
        QCOMPARE(qint64(reader.frameCount()), frames);
        QCOMPARE(reader.bytesPerSample(), bits / 8);
        QCOMPARE(reader.levelFactor(), withLevel ? level : 1.0f);
        QCOMPARE(reader.dataOffset(), qint64(0));
        QCOMPARE(readAll(audio), samples);
        // A shorter read stops at the count; a second read starts at the first frame again.
        QByteArray some(1000 * channels * (bits / 8), '\0');
        // readAll() has already run to the end, so getting the first 1000 frames here proves that
        // read() starts over and does not continue from the last position.
        QCOMPARE(reader.read(some.data(), 1000), qint64(1000));
        QCOMPARE(some, samples.left(some.size()));
    }

    // A cut or damaged stream delivers fewer frames than it announced; bit depths the reader
    // cannot deliver are refused, never read as silence.
    void flacFaults()
    {
        const QByteArray samples = testsupport::makeSamples(4, 2, 20000, 2);
        const QByteArray flac = testsupport::makeFlac(samples, 2, 16, 44100);
        // Sized for the full 20000 frames, since a count of -1 may deliver that many if the fault
        // goes unnoticed.
        QByteArray buffer(samples.size(), '\0');

        // The region is halved together with the bytes, so the stream ends early and the reader
        // never sees the junk. Opening succeeds because the metadata at the front is intact; the
        // loss shows only in the number of frames returned.
        AudioFile cut = openAudioFileAt(embed(flac.left(flac.size() / 2), false), kOffset, flac.size() / 2, false);
        QVERIFY(cut.reader);
        QVERIFY(cut.readFrames(buffer.data(), 0, -1) < 20000);

        QByteArray damaged = flac;
        // Flips bits in 64 bytes in the middle of the stream. XOR with a non-zero value changes
        // each of them, and the length stays the same.
        for (qsizetype i = flac.size() / 2; i < flac.size() / 2 + 64; ++i)
            damaged[i] = char(damaged[i] ^ 0x5A);
        AudioFile broken = openAudioFileAt(embed(damaged, false), kOffset, damaged.size(), false);
        QVERIFY(broken.reader);
        QVERIFY(broken.readFrames(buffer.data(), 0, -1) < 20000);
        // The cast is valid because a FLAC region is served by a FlacReader. Its error text is how
        // a caller can learn why fewer frames arrived, since reading does not throw.
        QVERIFY(!static_cast<FlacReader &>(*broken.reader).errorText().empty());

        const QByteArray eight = testsupport::makeFlac(QByteArray(2000, '\x10'), 1, 8, 44100);
        QCOMPARE(errorOf([&] { openAudioFileAt(embed(eight, false), kOffset, eight.size(), false); }),
                 QStringLiteral("Unsupported FLAC sample width: 8 bits"));
        // 20 bytes hold the 4-byte stream marker, a 4-byte block header and 12 of the 34 bytes of
        // the first metadata block, so opening fails in the metadata.
        QCOMPARE(errorOf([&] { openAudioFileAt(embed(flac.left(20), false), kOffset, 20, false); }),
                 QStringLiteral("Error reading metadata"));
    }

    void choosesReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("scrambled");
        // -1 means that the content was not recognised: no reader is created and nothing is
        // thrown. A recognised but broken file throws instead.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        QTest::newRow("OggS") << QByteArray("OggS\0\0\0\0\0\0\0\0", 12) << false << -1 << QString();
        QTest::newRow("three bytes") << QByteArray("RIF") << false << -1 << QString();
        // A block count far beyond the region is refused before anything is allocated for it.
        QTest::newRow("ZIZE") << QByteArray(64, 'Z').replace(0, 4, "ZIZE") << false << 2
                              << "ZIZE block table does not fit in the file";
        const QByteArray wave = testsupport::makeWave(WaveLayout{}, QByteArray(40, '\1')).bytes;
        QTest::newRow("scrambled RIFF") << wave << true << 0 << QString();
        // Without descrambling the first four bytes do not match a known signature, so the file
        // counts as unrecognised and not as damaged.
        QTest::newRow("scrambled RIFF read plain") << wave << false << -1 << QString();
    }

    void choosesReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, scrambled);
        QFETCH(int, format);
        QFETCH(QString, error);
        // The stored form is scrambled in the last rows, whether or not the reader is told so.
        const bool stored = QByteArray(QTest::currentDataTag()).startsWith("scrambled");
        const QString path = embed(bytes, stored);
        // Declared outside the lambda so that it outlives the call and can be inspected. If
        // opening throws, it is never assigned, and the checks below are skipped.
        AudioFile audio;
        const QString got = errorOf([&] { audio = openAudioFileAt(path, kOffset, bytes.size(), scrambled); });
        QCOMPARE(got, error);
        if (error.isEmpty()) {
            QCOMPARE(audio.format, format);
            QCOMPARE(bool(audio.reader), format >= 0);
        }
    }

    void regionOutsideFile()
    {
        const QString path = embed(QByteArray(100, 'x'), false);
        const qint64 size = QFileInfo(path).size();
        // The file has 1001 + 100 + 77 = 1178 bytes. Offset 1168 with length 11 ends at 1179, one
        // byte too far.
        QCOMPARE(errorOf([&] { openAudioFileAt(path, size - 10, 11, false); }),
                 QStringLiteral("Sample data lies outside its file"));
        QCOMPARE(errorOf([&] { openAudioFileAt(path, -1, 4, false); }),
                 QStringLiteral("Sample data lies outside its file"));
        QVERIFY(errorOf([&] {
                    openAudioFileAt(path + QStringLiteral(".none"), 0, -1, false);
                }).startsWith(QStringLiteral("Could not open ")));
        // A length of -1 means from the offset to the end of the file. The content is junk, yet
        // opening does not throw, and the resolved length is stored in the result.
        const AudioFile whole = openAudioFileAt(path, 0, -1, false);
        QCOMPARE(whole.length, size);
    }

    // The steps build on one file and must stay in order: it is absent, created with 6 bytes,
    // extended to 8, read back and finally emptied.
    void fileFlags()
    {
        const QString path = testsupport::testRoot() + QStringLiteral("/flags.bin");
        QDir().mkpath(testsupport::testRoot());
        Toolkit::File missing(path, Toolkit::File::Read);
        QVERIFY(!missing.isOpen());
        // A failed open does not throw. The object stays closed and keeps the system error number.
        QCOMPARE(missing.lastError(), quint32(ENOENT));
        QVERIFY(!missing.errorText().empty());
        {
            Toolkit::File created(path, Toolkit::File::Write | Toolkit::File::CreateNew);
            QVERIFY(created.isOpen());
            QCOMPARE(created.write("abcdef", 6), qint64(6));
        }
        // CreateNew refuses a file that already exists, so this open fails and "abcdef" is left
        // intact for the next step.
        QVERIFY(!Toolkit::File(path, Toolkit::File::Write | Toolkit::File::CreateNew).isOpen());
        Toolkit::File appended(path, Toolkit::File::Read | Toolkit::File::Write);
        QCOMPARE(appended.position(), qint64(6)); // write access starts at the end
        QCOMPARE(appended.write("gh", 2), qint64(2));
        Toolkit::File reading(path, Toolkit::File::Read | Toolkit::File::RandomAccess);
        // The writing object is still open, so a size of 8 shows that its two bytes reached the
        // file without waiting for it to close.
        QCOMPARE(reading.size(), qint64(8));
        QCOMPARE(reading.position(), qint64(0));
        char buffer[16] = {};
        QVERIFY(reading.seek(6));
        QCOMPARE(reading.read(buffer, 16), qint64(2)); // a short read at the end
        QCOMPARE(QByteArray(buffer, 2), QByteArray("gh"));
        QVERIFY(!reading.seek(-1));
        // CreateAlways empties an existing file on opening, while the earlier objects still hold
        // it open.
        Toolkit::File truncated(path, Toolkit::File::Write | Toolkit::File::CreateAlways);
        QCOMPARE(truncated.size(), qint64(0));
    }

    // Every start parity and length 0 to 64 against the word-by-word definition, near the
    // wrap of the 16-bit word index too.
    void scrambling()
    {
        // The key is an affine function of the word index in 16-bit arithmetic.
        const quint16 step = quint16(scrambleKey(1) - scrambleKey(0));
        for (quint64 i : {0ULL, 1ULL, 777ULL, 65535ULL})
            QCOMPARE(quint16(scrambleKey(i + 1) - scrambleKey(i)), step);
        QCOMPARE(scrambleKey(65536 + 5), scrambleKey(5));

        QByteArray original(200, '\0');
        // The factor 37 is odd, so the values do not repeat within 256 bytes, and a byte processed
        // at the wrong place is noticed.
        for (int i = 0; i < original.size(); ++i)
            original[i] = char(i * 37 + 11);
        // The second base lies 40 bytes before byte 131072, where the word index reaches 65536 and
        // wraps, so the runs cross that point. The third lies beyond 32 bits and catches a
        // position that was narrowed.
        for (const quint64 base : {0ULL, 131072ULL - 40ULL, 1ULL << 33}) {
            for (quint64 start = base; start < base + 34; ++start) {
                for (int length = 0; length <= 64; ++length) {
                    QByteArray reference = original.left(length);
                    for (int i = 0; i < length; ++i) {
                        // Two bytes share one key: the even position takes its low byte and the
                        // odd one its high byte. Position 5 uses word 2 and the high byte.
                        const quint64 at = start + quint64(i);
                        const quint16 key = scrambleKey(at / 2);
                        reference[i] = char(quint8(reference[i]) ^ quint8(at % 2 ? key >> 8 : key & 0xff));
                    }
                    QByteArray buffer = original.left(length);
                    scrambleSampleBytes(start, buffer.data(), quint64(length));
                    if (buffer != reference)
                        QFAIL(qPrintable(QStringLiteral("start %1 length %2").arg(start).arg(length)));
                    // Scrambling is an XOR, so the same call with the same start restores the
                    // original. The start must be identical, as the key depends on the position.
                    scrambleSampleBytes(start, buffer.data(), quint64(length));
                    QCOMPARE(buffer, original.left(length));
                }
            }
        }
        // Long buffers at every alignment of the buffer itself.
        QByteArray big(4096 + 64, '\0');
        // Moving the data by 0 to 15 bytes changes its alignment in memory while the stream
        // position stays 12345. The result must depend on the position alone; the 64 spare bytes
        // leave room for the largest shift.
        for (int shift = 0; shift < 16; ++shift) {
            QByteArray whole = original.repeated(21).left(4096);
            QByteArray reference = whole;
            testsupport::scrambleSampleData(reference, 12345);
            std::memcpy(big.data() + shift, whole.constData(), 4096);
            scrambleSampleBytes(12345, big.data() + shift, 4096);
            QCOMPARE(QByteArray(big.constData() + shift, 4096), reference);
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleReaders)
#include "tst_samplereaders.moc"
