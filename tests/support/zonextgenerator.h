#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <vector>

// Writes synthetic ZONext packages and their building blocks. For each installed file the
// generator makes the expected file (a volume header blob, then RIFF/WAVE sample containers,
// some of them scrambled), its skeleton (the same bytes with the sample data zeroed,
// Zstandard-compressed) and its index (one entry per container, whose source is a FLAC, ZIZE
// or RIFF/WAVE file with the container's audio). The expected file is the oracle of an install.
namespace testsupport {

enum class SampleSource { Flac16, Flac24, Riff16, Riff24, Zize16 };

// The layout of one RIFF/WAVE file.
struct WaveLayout
{
    int channels = 2;
    int bitsPerSample = 16;
    int sampleRate = 44100;
    int fmtSize = 16; // 16, 18 or 40 (the extensible form)
    int loops = -1;   // -1: no "smpl" chunk; 0: one without loops; 1: one loop
    quint32 loopStart = 0;
    quint32 loopEnd = 0;
    bool withLevel = false; // a "ZON0" chunk
    float level = 1.0f;
    int junkBytes = 0; // an extra "junk" chunk before "fmt " (odd sizes get no pad byte)
    bool smplAfterData = false;
};

struct WaveFile
{
    QByteArray bytes;
    qint64 dataOffset = 0; // the first sample byte
};

// A RIFF/WAVE file holding sampleBytes (interleaved, little-endian) as its "data" chunk.
WaveFile makeWave(const WaveLayout &layout, const QByteArray &sampleBytes);

// A FLAC stream of interleaved little-endian samples (2 or 3 bytes each); with level set, an
// APPLICATION block "ZON0" carries it.
QByteArray makeFlac(const QByteArray &sampleBytes, int channels, int bitsPerSample, int sampleRate,
                    const float *level = nullptr, int compressionLevel = 5);

// The layout of one ZIZE file.
struct ZizeLayout
{
    int sampleRate = 44100;
    quint32 loopStart = 0; // both 0xFFFFFFFF: "no loop"
    quint32 loopEnd = 0;
    float level = 1.0f;
    int stereoMode = 2;     // 2 lets pairs be coded as mid/side
    int blockFrames = 1024; // other sizes only for files that are meant to be odd
};

struct ZizeFile
{
    QByteArray bytes;
    qint64 dataOffset = 0;      // the block area
    std::vector<qint64> blocks; // where each block starts; the end marker follows the last
};

// A ZIZE file of 16-bit interleaved little-endian samples, its blocks made by the program's
// encoder, ending with a block of payload size 0. Aborts (qFatal) when a block's payload would
// exceed what a reader accepts.
ZizeFile makeZize(const ZizeLayout &layout, const QByteArray &sampleBytes, int channels);

// frames × channels seeded, sound-like samples of bytesPerSample (2 or 3) bytes each.
QByteArray makeSamples(quint64 seed, int channels, qint64 frames, int bytesPerSample);

// Scrambles bytes in place as sample files are scrambled, position being the offset of the
// first byte, word by word from the key definition.
void scrambleSampleData(QByteArray &bytes, qint64 position);

struct ZONextSampleSpec
{
    SampleSource source = SampleSource::Flac16;
    int channels = 2;
    qint64 frames = 3000;
    bool scrambled = false;
    int fmtSize = 16;
    int loops = 1;
    bool withLevel = true;
    int junkBytes = 0;
};

struct ZONextFileSpec
{
    QString file;          // path of the installed file below the install folder
    int headerBytes = 364; // volume header blob before the first container
    std::vector<ZONextSampleSpec> samples;
    bool namedSources = false; // "fileX"/"fileY" given as "<name>.skel"/"<name>.idx"
};

struct ZONextPackageSpec
{
    quint64 seed = 1;
    // Default: two files, one with every kind of source, scrambled or not, and odd chunks;
    // one in a subfolder with named sources.
    std::vector<ZONextFileSpec> files = defaultFiles();
    int version = 3;
    QString installFolder; // written only when not empty
    QString productGuid = QStringLiteral("3c7d2a10-6e4b-4f8a-b1c2-5d9e0f1a2b3c");
    QString componentGuid = QStringLiteral("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
    QString descriptorName = QStringLiteral("package.xqjinfo");
    QString expectedFolder; // the expected files go here when not empty
    int flacCompression = 5;
    int zstdLevel = 3;

    static std::vector<ZONextFileSpec> defaultFiles();
};

struct GeneratedZONextFile
{
    QString file;
    qint64 size = 0;
    quint32 crc = 0;  // CRC-32 of the expected file
    QString skeleton; // absolute paths of the sources
    QString index;
    QString expected;       // empty when not written
    qint64 sampleBytes = 0; // bytes the index entries write
};

struct GeneratedZONextPackage
{
    QString folder;
    QString descriptorPath;
    std::vector<GeneratedZONextFile> files;
    QJsonObject descriptor;
};

// Creates the folder and writes the package into it (qFatal when a file cannot be written).
GeneratedZONextPackage writeZONextPackage(const QString &folder, const ZONextPackageSpec &spec = {});

// Writes an index file from entries whose sources are given as bytes.
struct IndexEntrySpec
{
    qint64 destinationOffset = 0;
    qint32 destinationLength = 0;
    bool scrambled = false;
    QByteArray source;
};
QByteArray makeIndex(const std::vector<IndexEntrySpec> &entries);

} // namespace testsupport
