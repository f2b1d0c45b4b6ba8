// The ZIZE file reader inside a larger file: header and loops, reading all or from a frame,
// continued reads, the end marker, scrambled files, and malformed headers and blocks.
#include "packages/audiofile.h"
#include "packages/toolkitfile.h"
#include "packages/zizereader.h"
#include "tests/support/testsupport.h"
#include "tests/support/zonextgenerator.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

using namespace xqj::zonext;
using testsupport::ZizeFile;
using testsupport::ZizeLayout;

namespace {

constexpr qint64 kOffset = 999;  // the ZIZE file lies inside a larger file, at an odd offset
constexpr qint64 kFrames = 3000; // three blocks: 1024, 1024, 952 frames

// Surrounds the ZIZE bytes with 999 'J' bytes and 55 'T' bytes, so a reader that ignores its
// offset or runs past its size meets filler. There is one volume.bin per test root, and each call
// replaces the one before.
QString embed(const QByteArray &zize, bool scrambled)
{
    // Scrambling is done on a copy and before the filler is added, so it counts from the first
    // ZIZE byte and the caller's bytes stay plain.
    QByteArray stored = zize;
    if (scrambled)
        testsupport::scrambleSampleData(stored, 0);
    QDir().mkpath(testsupport::testRoot());
    const QString path = testsupport::testRoot() + QStringLiteral("/volume.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QByteArray(kOffset, 'J') + stored + QByteArray(55, 'T')) <= 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// storeScrambled decides what is on disk and scrambled what the reader is told, so the two can
// disagree. The size passed on leaves out the 55 trailing bytes.
AudioFile open(const QByteArray &zize, bool scrambled = false, bool storeScrambled = false)
{
    return openAudioFileAt(embed(zize, storeScrambled), kOffset, zize.size(), scrambled);
}

// Samples are 16 bits wide, so a frame takes channels * 2 bytes: stereo frame 100 starts at byte
// 400.
QByteArray frames(const QByteArray &samples, int channels, qint64 first, qint64 count)
{
    return samples.mid(qsizetype(first * channels * 2), qsizetype(count * channels * 2));
}

// Reads count frames (−1: to the end) into a buffer of exactly that size, or of the whole file.
QByteArray readFrames(IAudioFileReader &reader, qint64 count)
{
    // A count of −1 says nothing about the size, and the frames left after a seek are not known
    // here, so the buffer gets room for the whole file.
    const qint64 room = count < 0 ? reader.frameCount() : count;
    QByteArray out(qsizetype(room * reader.channels() * 2), '\xAB');
    const qint64 got = reader.read(out.data(), count);
    // Cutting to the frames delivered makes a short read visible as a shorter array and keeps the
    // 0xAB filler out of the comparison.
    out.truncate(qsizetype(got * reader.channels() * 2));
    return out;
}

// Overwrites two bytes in place, low byte first: 1025 (0x0401) becomes 01 04. Both positions must
// lie inside the array.
void putU16(QByteArray &bytes, qint64 at, quint16 value)
{
    bytes[qsizetype(at)] = char(value & 0xff);
    bytes[qsizetype(at + 1)] = char(value >> 8);
}

// Also low byte first: 0x7ffffff0 at position 36 puts f0 ff ff 7f into bytes 36 to 39.
void putU32(QByteArray &bytes, qint64 at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[qsizetype(at + i)] = char((value >> (8 * i)) & 0xff);
}

// Returns the text of a std::runtime_error thrown by work, or an empty string if it ends normally.
// Exceptions of other types pass through.
QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

struct Fixture
{
    QByteArray samples;
    ZizeFile zize;
};

Fixture makeFixture(int channels, ZizeLayout layout = {})
{
    Fixture f;
    f.samples = testsupport::makeSamples(23 + quint64(channels), channels, kFrames, 2);
    f.zize = testsupport::makeZize(layout, f.samples, channels);
    return f;
}

} // namespace

class TestZizeReader : public QObject
{
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void readsWholeFile_data();
    void readsWholeFile();
    void seekFrame_data();
    void seekFrame();
    void continuedReads();
    void readPastTheEndMarker();
    void malformed_data();
    void malformed();
};

void TestZizeReader::header_data()
{
    QTest::addColumn<quint32>("loopStart");
    QTest::addColumn<quint32>("loopEnd");
    QTest::addColumn<int>("expectedStart");
    QTest::addColumn<int>("expectedEnd");

    QTest::newRow("loop") << 100u << 2000u << 100 << 2000;
    // Only the pair of −1 values turns into 0 and 0; the next two rows show that a single −1 comes
    // through unchanged.
    QTest::newRow("both -1: no loop") << 0xffffffffu << 0xffffffffu << 0 << 0;
    QTest::newRow("only the start -1") << 0xffffffffu << 2000u << -1 << 2000;
    QTest::newRow("only the end -1") << 5u << 0xffffffffu << 5 << -1;
}

void TestZizeReader::header()
{
    QFETCH(quint32, loopStart);
    QFETCH(quint32, loopEnd);
    QFETCH(int, expectedStart);
    QFETCH(int, expectedEnd);
    ZizeLayout layout;
    layout.sampleRate = 48000;
    layout.loopStart = loopStart;
    layout.loopEnd = loopEnd;
    layout.level = 0.75f;
    const Fixture f = makeFixture(2, layout);
    AudioFile audio = open(f.zize.bytes);
    QCOMPARE(audio.format, int(AudioFile::Zize));
    IAudioFileReader &reader = *audio.reader;
    QCOMPARE(reader.formatTag(), 1);
    QCOMPARE(reader.channels(), 2);
    QCOMPARE(reader.sampleRate(), 48000);
    QCOMPARE(reader.frameCount(), int(kFrames));
    QCOMPARE(reader.bytesPerSample(), 2);
    QCOMPARE(reader.loopStart(), expectedStart);
    QCOMPARE(reader.loopEnd(), expectedEnd);
    QCOMPARE(reader.levelFactor(), 0.75f);
    // Just after the table of three block offsets; the reader stands there after opening.
    QCOMPARE(reader.dataOffset(), 32 + 3 * 4);
    // Reader offsets count from the start of the ZIZE file: 44 here, although that byte is at 999
    // + 44 = 1043 in volume.bin.
    QCOMPARE(reader.dataOffset(), f.zize.dataOffset);
    QCOMPARE(reader.position(), reader.dataOffset());
}

void TestZizeReader::readsWholeFile_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("scrambled");
    QTest::addColumn<int>("stereoMode");

    QTest::newRow("mono") << 1 << false << 2;
    QTest::newRow("stereo, mid/side") << 2 << false << 2;
    QTest::newRow("stereo, independent") << 2 << false << 0;
    QTest::newRow("stereo, scrambled") << 2 << true << 2;
    QTest::newRow("mono, scrambled") << 1 << true << 2;
}

// The whole file through AudioFile::readFrames; a scrambled file opened with the flag gives
// the same samples as the plain one.
void TestZizeReader::readsWholeFile()
{
    QFETCH(int, channels);
    QFETCH(bool, scrambled);
    QFETCH(int, stereoMode);
    ZizeLayout layout;
    layout.stereoMode = stereoMode;
    const Fixture f = makeFixture(channels, layout);
    // The same flag goes in twice, so the reader is told the truth about what is on disk.
    AudioFile audio = open(f.zize.bytes, scrambled, scrambled);
    QByteArray out(f.samples.size(), '\xAB');
    QCOMPARE(audio.readFrames(out.data(), 0, -1), kFrames);
    QCOMPARE(out, f.samples);

    if (scrambled) {
        // Read without the flag, the scrambled bytes are no ZIZE file at all.
        const AudioFile plain = openAudioFileAt(embed(f.zize.bytes, true), kOffset, f.zize.bytes.size(), false);
        QVERIFY(!plain.reader);
    }
}

void TestZizeReader::seekFrame_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("block");

    QTest::newRow("first") << 0 << true << 0;
    QTest::newRow("end of the first block") << 1023 << true << 0;
    QTest::newRow("start of the second block") << 1024 << true << 1;
    QTest::newRow("1500: second block, 476 left out") << 1500 << true << 1;
    // Block 2 starts at frame 2048, so frame 2999 is its frame 951.
    QTest::newRow("last frame") << int(kFrames - 1) << true << 2;
    // The bound tried here is what three blocks can hold, 3072, not the 3000 frames in the header.
    QTest::newRow("block count × 1024") << 3 * 1024 << false << -1;
    QTest::newRow("far beyond") << (1 << 30) << false << -1;
    QTest::newRow("negative") << -1 << false << -1;
}

void TestZizeReader::seekFrame()
{
    QFETCH(int, frame);
    QFETCH(bool, found);
    QFETCH(int, block);
    const Fixture f = makeFixture(2);
    AudioFile audio = open(f.zize.bytes);
    IAudioFileReader &reader = *audio.reader;
    QCOMPARE(reader.seekFrame(frame), found);
    if (!found)
        return;
    // At the block's header, and the next read starts at the frame itself.
    QCOMPARE(reader.position(), f.zize.blocks[size_t(block)]);
    // Near the end fewer than 300 frames are left, just one from frame 2999. From 1023 the read
    // crosses a boundary: one frame from block 0 and 299 from block 1.
    const qint64 count = std::min<qint64>(300, kFrames - frame);
    QCOMPARE(readFrames(reader, count), frames(f.samples, 2, frame, count));
    // The read before this can stop inside a block. Seeking again has to drop the decoded rest, or
    // old samples would come out first.
    QVERIFY(reader.seekFrame(frame));
    QCOMPARE(readFrames(reader, -1), frames(f.samples, 2, frame, kFrames - frame));
}

// A read that ends inside a block leaves the rest of it for the next read.
void TestZizeReader::continuedReads()
{
    const Fixture f = makeFixture(2);
    AudioFile audio = open(f.zize.bytes);
    IAudioFileReader &reader = *audio.reader;
    QVERIFY(reader.seekFrame(100));
    QByteArray got;
    // Starting at 100, the first four reads end at frames 800, 801, 1301 and 2501, crossing both
    // block boundaries. The last asks for 600 but gets the remaining 499.
    for (const qint64 n : {700, 1, 500, 1200, 600})
        got += readFrames(reader, n);
    QCOMPARE(got, frames(f.samples, 2, 100, kFrames - 100));
    QCOMPARE(reader.read(got.data(), 10), 0);
}

// Asking for more frames than the file holds stops at the block of payload size 0.
void TestZizeReader::readPastTheEndMarker()
{
    const Fixture f = makeFixture(1);
    AudioFile audio = open(f.zize.bytes);
    IAudioFileReader &reader = *audio.reader;
    QVERIFY(reader.seekFrame(2000));
    // There is room for all 3,500 frames asked for, so an overlong read stays inside the buffer
    // and shows as changed filler.
    QByteArray out((kFrames + 500) * 2, '\xAB');
    QCOMPARE(reader.read(out.data(), kFrames + 500), kFrames - 2000);
    QCOMPARE(out.left((kFrames - 2000) * 2), frames(f.samples, 1, 2000, kFrames - 2000));
    // 1,000 mono frames fill 2,000 bytes; the other 5,000 must still be filler.
    QCOMPARE(out.mid((kFrames - 2000) * 2), QByteArray(out.size() - (kFrames - 2000) * 2, '\xAB'));
    // Another read must not step over the marker into the 'T' bytes behind it.
    QCOMPARE(reader.read(out.data(), 1), 0);
}

void TestZizeReader::malformed_data()
{
    QTest::addColumn<QString>("damage");
    // The frame to go to before reading. It is 1500 for the rows that need block 1's table entry
    // or a skip inside that block.
    QTest::addColumn<int>("seek");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong magic") << "magic" << 0 << "Unexpected file type";
    QTest::newRow("header cut") << "cut header" << 0 << "Truncated ZIZE header";
    QTest::newRow("block count beyond the file") << "block count" << 0 << "ZIZE block table does not fit in the file";
    // Three blocks hold at most 3 × 1024 = 3072 frames, and the header is made to say 3073.
    QTest::newRow("more frames than blocks hold") << "frame count" << 0 << "ZIZE header does not match its blocks";
    // With 2,048 samples per block over all channels, 2,049 channels would not get even one frame.
    QTest::newRow("more channels than a block holds") << "channels" << 0 << "ZIZE header does not match its blocks";
    QTest::newRow("block offset beyond the file") << "offset" << 1500 << "seek failed";
    QTest::newRow("wrong block tag") << "tag" << 0 << "Invalid ZIZE block";
    QTest::newRow("payload over 4,352 bytes") << "payload size" << 0 << "ZIZE block too large";
    // 1,025 stereo frames are 2,050 samples.
    QTest::newRow("more than 2,048 samples") << "frames" << 0 << "ZIZE block too large";
    // Frame 1500 is 476 frames into block 1, which is made to claim just 400.
    QTest::newRow("fewer frames than the skip")
        << "short block" << 1500 << "ZIZE block holds fewer frames than the seek skips";
    QTest::newRow("payload cut short") << "short payload" << 0 << "decompress_audio_block() returned error: 1";
    QTest::newRow("file ends inside a block") << "cut block" << 0 << "Invalid ZIZE block";
    QTest::newRow("no end marker") << "no marker" << 0 << "Invalid ZIZE block";
}

// Every damage is reported with its text: before anything is read or decoded for it.
void TestZizeReader::malformed()
{
    QFETCH(QString, damage);
    QFETCH(int, seek);
    QFETCH(QString, error);
    const Fixture f = makeFixture(2);
    QByteArray bytes = f.zize.bytes;
    const qint64 second = f.zize.blocks[1];
    // Positions used below: in the header, channels at 4, frame count at 12, block count at 28,
    // and from 32 the offset table with four bytes per block; in a block, the tag at 0, payload
    // size at 4 and frame count at 6. The shortened rows also pass a smaller size to the reader,
    // so the 'T' bytes following on disk lie outside its range.
    if (damage == QLatin1String("magic"))
        bytes.replace(0, 4, "ZIZ!");
    else if (damage == QLatin1String("cut header"))
        bytes.truncate(20);
    else if (damage == QLatin1String("block count"))
        putU32(bytes, 28, 0x10000000);
    else if (damage == QLatin1String("frame count"))
        putU32(bytes, 12, 3 * 1024 + 1);
    else if (damage == QLatin1String("channels"))
        putU32(bytes, 4, 2049);
    else if (damage == QLatin1String("offset"))
        putU32(bytes, 32 + 4, 0x7ffffff0u);
    else if (damage == QLatin1String("tag"))
        bytes[qsizetype(second + 3)] = 'x';
    else if (damage == QLatin1String("payload size"))
        putU16(bytes, f.zize.blocks[0] + 4, 0xfff);
    else if (damage == QLatin1String("frames"))
        putU16(bytes, f.zize.blocks[0] + 6, 1025);
    else if (damage == QLatin1String("short block"))
        putU16(bytes, second + 6, 400);
    else if (damage == QLatin1String("short payload"))
        putU16(bytes, f.zize.blocks[0] + 4, 8);
    else if (damage == QLatin1String("cut block"))
        bytes.truncate(qsizetype(second + 100));
    else if (damage == QLatin1String("no marker"))
        bytes.chop(8);

    QString got;
    if (damage == QLatin1String("magic")) {
        // Opening through openAudioFileAt would give a null reader for an unknown magic and no
        // text, so the constructor is called directly.
        auto file = std::make_shared<Toolkit::File>(embed(bytes, false), Toolkit::File::Read);
        got = errorOf([&] { ZizeReader(file, kOffset, bytes.size(), false); });
    } else {
        // QVERIFY and QCOMPARE return from the lambda only. If one fails, got stays empty and the
        // final comparison fails as well.
        got = errorOf([&] {
            AudioFile audio = open(bytes);
            QVERIFY(audio.reader);
            // seekFrame reports an offset outside the file by returning false; throwing here lets
            // that case share the error column.
            if (!audio.reader->seekFrame(seek))
                throw std::runtime_error("seek failed");
            // High-water marks around the buffer: nothing is written past the frames asked for.
            QByteArray out((kFrames + 20) * 4, '\xAB');
            // Asking for more than 3,000 frames drives the reader through the last block and on to
            // the end marker, which the row without a marker depends on.
            audio.reader->read(out.data(), kFrames + 10);
            QCOMPARE(out.right(40), QByteArray(40, '\xAB'));
        });
    }
    QCOMPARE(got, error);
}

QTEST_GUILESS_MAIN(TestZizeReader)
#include "tst_zizereader.moc"
