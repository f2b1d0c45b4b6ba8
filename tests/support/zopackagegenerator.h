#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <vector>

// Writes synthetic ZO packages: seeded audio encoded with libFLAC, compressed with zstd and
// scrambled, with a descriptor whose sizes and CRC-32 values match. Used by the tests, the
// fuzzer's seeds and the benchmarks.
namespace testsupport {

struct ZoAudioSpec
{
    qint64 frames = 20000; // samples per channel
    unsigned channels = 2;
    unsigned bitsPerSample = 16;
    unsigned blockSize = 4096; // above 16384 the stream leaves the FLAC subset
    int compressionLevel = 5;
};

struct ZoFileSpec
{
    ZoAudioSpec audio;
    qint64 installedSizeDelta = 0; // "installedSize" = decoded PCM bytes + this
};

struct ZoPackageSpec
{
    quint64 seed = 1;
    // Every third file is installed into a subfolder "Sub".
    std::vector<ZoFileSpec> files{ZoFileSpec{}, ZoFileSpec{{1000}}, ZoFileSpec{{70000}}};
    int version = 3;
    QString title = QStringLiteral("Generated ZO library");
    QString installFolder; // written only when not empty
    QString productGuid = QStringLiteral("5a0c3e7d-2b19-4f64-8e0a-7d3c1b9f2e45");
    QString componentGuid = QStringLiteral("c4e1f2a3-6b7d-4e8f-9a0b-1c2d3e4f5a6b");
    QString descriptorName = QStringLiteral("package.xqjinfo");
    int zstdLevel = 3;
    // Also writes every stored file unscrambled (the plain zstd stream) into this folder under
    // the same name: what the standard tools read.
    QString plainTwinFolder;
};

struct GeneratedZoFile
{
    QString file;  // installed path, "/" separators
    QString fileZ; // stored path relative to the package folder
    qint64 fileSize = 0;
    quint32 crc = 0;    // of the stored bytes
    qint64 pcmSize = 0; // decoded PCM bytes
    qint64 installedSize = 0;
};

struct GeneratedZoPackage
{
    QString folder;
    QString descriptorPath;
    std::vector<GeneratedZoFile> files;
    QJsonObject descriptor;
};

// Creates the folder and writes the package; files are encoded in parallel. Aborts the test
// program (qFatal) when something cannot be written or encoded.
GeneratedZoPackage writeZoPackage(const QString &folder, const ZoPackageSpec &spec = {});

// The seeded audio as a FLAC stream.
QByteArray encodeFlac(const ZoAudioSpec &audio, quint64 seed);

// A zstd frame of the bytes (no content checksum, so that damage reaches the CRC check).
QByteArray zstdCompress(const QByteArray &data, int level);

// Scrambles the bytes as the ZO files store them; offset is the file position of data[0].
// Written byte by byte, apart from the program's own routine, to serve as the oracle.
void scrambleBytes(QByteArray &data, qint64 offset);

// What the standard tools make of a plain zstd stream of a FLAC stream: "zstd -dc | flac -d"
// to raw little-endian signed PCM. Aborts the test program when a tool fails.
QByteArray decodeWithTools(const QString &plainZstdFile);

// The installed file the tools' output stands for: scrambled by scrambleBytes and cut or
// extended with zero bytes to installedSize.
QByteArray expectedInstalledFile(const QString &plainZstdFile, qint64 installedSize);

} // namespace testsupport
