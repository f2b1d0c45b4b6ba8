/*
 * Builds packages of FLAC audio that is compressed again with Zstandard and then scrambled, and
 * works out what installing them must produce. writeZoPackage runs encodeFlac, zstdCompress and
 * scrambleBytes for each file on several threads, then writes the descriptor from the collected
 * results. For the expected result, decodeWithTools unpacks an unscrambled twin with the zstd and
 * flac command-line tools, and expectedInstalledFile scrambles that audio and fits it to size. The
 * twins are written only when plainTwinFolder is set.
 */
#include "tests/support/zopackagegenerator.h"

#include "base/scrambletable.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"

#include <FLAC++/encoder.h>
#include <zlib.h>
#include <zstd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace testsupport {

namespace {

// Seekable, so that the encoder completes STREAMINFO (MD5 signature, sample count) at the end.
class MemoryEncoder final : public FLAC::Encoder::Stream
{
public:
    QByteArray bytes;

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t count, uint32_t,
                                                    uint32_t) override
    {
        const qsizetype end = m_position + qsizetype(count);
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + m_position, buffer, count);
        m_position = end;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override
    {
        // An offset equal to the size is allowed, being where the next append goes. Beyond it, a
        // write would leave a gap of unset bytes.
        if (offset > FLAC__uint64(bytes.size()))
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        m_position = qsizetype(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64 *offset) override
    {
        *offset = FLAC__uint64(m_position);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    qsizetype m_position = 0;
};

} // namespace

// Generates and encodes the audio in chunks, so the sample buffer stays the same size for any
// length. Zero frames skip the loop and give a stream without audio.
QByteArray encodeFlac(const ZoAudioSpec &audio, quint64 seed)
{
    MemoryEncoder encoder;
    encoder.set_channels(audio.channels);
    encoder.set_bits_per_sample(audio.bitsPerSample);
    encoder.set_sample_rate(44100);
    encoder.set_compression_level(unsigned(audio.compressionLevel));
    encoder.set_blocksize(audio.blockSize);
    encoder.set_streamable_subset(audio.blockSize <= 16384 && audio.bitsPerSample <= 24);
    encoder.set_total_samples_estimate(FLAC__uint64(audio.frames));
    if (encoder.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        qFatal("FLAC encoder did not start");

    // Two tones per channel and a little noise: FLAC packs it like real recordings.
    quint64 state = seed;
    // A quarter of full scale, 8192 at 16 bits. The tones and noise add up to at most 1.55, so the
    // peak stays below 12700, well inside 32767.
    const double amplitude = std::ldexp(1.0, int(audio.bitsPerSample) - 3);
    std::vector<double> frequency(audio.channels);
    for (double &f : frequency)
        f = 50.0 + double(nextSeeded(state) % 2000);
    constexpr qint64 kChunk = 8192;
    std::vector<FLAC__int32> chunk(size_t(kChunk) * audio.channels);
    for (qint64 done = 0; done < audio.frames;) {
        const qint64 n = std::min(kChunk, audio.frames - done);
        for (qint64 i = 0; i < n; ++i) {
            // Time counts from the start of the stream, not of the chunk, so the tones run on
            // without a jump every 8192 frames.
            const double t = double(done + i) / 44100.0;
            for (unsigned c = 0; c < audio.channels; ++c) {
                const double tone = std::sin(2 * M_PI * frequency[c] * t)
                    + 0.5 * std::sin(2 * M_PI * 3.1 * frequency[c] * t);
                // The remainder, 0 to 2000, is made signed before 1000 comes off, which gives -1
                // to 1.
                const double noise = double(qint64(nextSeeded(state) % 2001) - 1000) / 1000.0;
                chunk[size_t(i * audio.channels + c)] = FLAC__int32(amplitude * (tone + 0.05 * noise));
            }
        }
        if (!encoder.process_interleaved(chunk.data(), uint32_t(n)))
            qFatal("FLAC encoding failed: %s", encoder.get_state().as_cstring());
        done += n;
    }
    if (!encoder.finish())
        qFatal("FLAC encoder did not finish");
    return encoder.bytes;
}

// Reserves the worst-case size and cuts the buffer to the real one at the end. The returned size
// doubles as an error code, so it has to be tested before truncate uses it.
QByteArray zstdCompress(const QByteArray &data, int level)
{
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))), Qt::Uninitialized);
    ZSTD_CCtx *context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 0);
    const size_t size = ZSTD_compress2(context, out.data(), size_t(out.size()), data.constData(), size_t(data.size()));
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size))
        qFatal("zstd: %s", ZSTD_getErrorName(size));
    out.truncate(qsizetype(size));
    return out;
}

// Swaps the two halves of each byte, then XORs it with the table entry for its offset, which
// repeats every 65536 bytes. 0x12 becomes 0x21 before the XOR. Unlike a plain XOR, a second call
// does not generally restore the data; undoing it takes the XOR first and the swap after.
void scrambleBytes(QByteArray &data, qint64 offset)
{
    const auto &table = scramble::table();
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto plain = quint8(data[i]);
        const auto swapped = quint8((plain << 4) | (plain >> 4));
        data[i] = char(swapped ^ table[size_t((offset + i) % 65536)]);
    }
}

GeneratedZoPackage writeZoPackage(const QString &folder, const ZoPackageSpec &spec)
{
    GeneratedZoPackage package;
    package.folder = folder;
    package.descriptorPath = folder + QLatin1Char('/') + spec.descriptorName;
    QDir().mkpath(folder);
    package.files.resize(spec.files.size());

    // Hands each index to one thread only. package.files already has its full size, so the threads
    // write separate elements without a lock; it must not be resized while they run.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < spec.files.size();) {
            const ZoFileSpec &fileSpec = spec.files[i];
            GeneratedZoFile &generated = package.files[i];
            const QString name = QStringLiteral("data_%1").arg(i, 3, 10, QLatin1Char('0'));
            // Every third file is installed in a subfolder while its stored name stays flat: i = 2
            // gives Sub/data_002.zovolume from data_002.zst.
            generated.file = (i % 3 == 2 ? QStringLiteral("Sub/") : QString()) + name + QStringLiteral(".zovolume");
            generated.fileZ = name + QStringLiteral(".zst");
            // The seed depends on the index and not on the thread, so scheduling does not change
            // the content.
            const QByteArray compressed = zstdCompress(encodeFlac(fileSpec.audio, spec.seed * 1000003ULL + i),
                                                       spec.zstdLevel);
            if (!spec.plainTwinFolder.isEmpty())
                writeFileBytes(spec.plainTwinFolder + QLatin1Char('/') + generated.fileZ, compressed);
            QByteArray stored = compressed;
            scrambleBytes(stored, 0);
            writeFileBytes(folder + QLatin1Char('/') + generated.fileZ, stored);
            // Size and CRC describe the scrambled bytes as stored in the package, not the twin or
            // the decoded audio.
            generated.fileSize = stored.size();
            generated.crc = quint32(
                crc32_z(0, reinterpret_cast<const Bytef *>(stored.constData()), size_t(stored.size())));
            // Bytes per sample are rounded up, so 20 bits take 3. The delta then makes the stated
            // size shorter or longer than the audio, but not below 0.
            generated.pcmSize = fileSpec.audio.frames * fileSpec.audio.channels
                * ((fileSpec.audio.bitsPerSample + 7) / 8);
            generated.installedSize = std::max<qint64>(0, generated.pcmSize + fileSpec.installedSizeDelta);
        }
    };
    // hardware_concurrency() may return 0, hence the lower bound; the upper one keeps threads from
    // outnumbering files. With 8 cores and 3 files, two workers start and the calling thread is
    // the third.
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                                                  unsigned(std::max<size_t>(spec.files.size(), 1)));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    // The results are read below and the lambda holds references to locals, so all workers must
    // have ended first.
    for (std::thread &worker : workers)
        worker.join();

    QJsonArray files;
    for (const GeneratedZoFile &generated : package.files) {
        // Widened to qint64 so that a CRC above 0x7FFFFFFF stays positive in the JSON.
        files.append(QJsonObject{{QStringLiteral("checksum"), qint64(generated.crc)},
                                 {QStringLiteral("fileZ"), generated.fileZ},
                                 {QStringLiteral("fileSize"), generated.fileSize},
                                 {QStringLiteral("file"), generated.file},
                                 {QStringLiteral("installedSize"), generated.installedSize}});
    }
    // The envelope is filled by position, so these values must keep the order of its fields.
    const QJsonObject descriptor = makeDescriptor(
        {QStringLiteral("zo"), spec.version, QStringLiteral("zo-%1").arg(spec.seed), spec.title,
         QStringLiteral("Synthetic ZO content"), spec.productGuid, spec.componentGuid, spec.installFolder},
        files);
    writeDescriptor(package.descriptorPath, descriptor);
    package.descriptor = descriptor;
    return package;
}

// Needs both tools to be installed and a file that is not scrambled. The result is headerless
// signed little-endian samples.
QByteArray decodeWithTools(const QString &plainZstdFile)
{
    QProcess zstd;
    QProcess flac;
    // The pipe has to be joined before either process starts; the final "-" makes flac read from
    // it.
    zstd.setStandardOutputProcess(&flac);
    zstd.start(QStringLiteral("zstd"), {QStringLiteral("-q"), QStringLiteral("-dc"), plainZstdFile});
    flac.start(QStringLiteral("flac"),
               {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("-c"), QStringLiteral("--force-raw-format"),
                QStringLiteral("--endian=little"), QStringLiteral("--sign=signed"), QStringLiteral("-")});
    // Both buffer the pipes' contents while waiting.
    if (!flac.waitForFinished(120000) || !zstd.waitForFinished(30000))
        qFatal("zstd | flac did not end for %s", qPrintable(plainZstdFile));
    const QByteArray pcm = flac.readAllStandardOutput();
    if (zstd.exitCode() != 0 || flac.exitCode() != 0 || flac.exitStatus() != QProcess::NormalExit)
        qFatal("zstd | flac failed for %s: %s", qPrintable(plainZstdFile), flac.readAllStandardError().constData());
    return pcm;
}

// Fits the size after scrambling, so added bytes stay plain zeros. With 1000 decoded bytes, an
// installedSize of 1010 ends in ten zeros and 990 drops the last ten.
QByteArray expectedInstalledFile(const QString &plainZstdFile, qint64 installedSize)
{
    QByteArray bytes = decodeWithTools(plainZstdFile);
    scrambleBytes(bytes, 0);
    const qsizetype decoded = bytes.size();
    bytes.resize(qsizetype(installedSize));
    // resize leaves added bytes unset, so they are cleared here.
    if (installedSize > decoded)
        std::fill(bytes.begin() + decoded, bytes.end(), '\0');
    return bytes;
}

} // namespace testsupport
