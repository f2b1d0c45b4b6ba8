/*
 * Builds test packages whose installed result is known beforehand, byte for byte.
 * writeZONextPackage drives the rest: makeSamples gives the raw audio of one sample, makeWave
 * wraps it as the container that belongs in the installed file, and makeFlac, makeZize or a second
 * makeWave call packs the same audio as the source. The expected file and its skeleton grow side
 * by side, so an offset taken from one also holds in the other. One running seed feeds headers,
 * audio, levels and gaps, so adding or moving a step that uses it changes the content after it.
 */
#include "tests/support/zonextgenerator.h"

#include "packages/samplescrambling.h"
#include "packages/zizecodec.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"
#include "tests/support/zopackagegenerator.h"

#include <FLAC++/encoder.h>
#include <zlib.h>
#include <zstd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport {

namespace {

// Keeps the low 16 bits, low byte first, and drops the rest, so callers must hold sizes and counts
// within 65535.
void putU16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putU32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

void putU64(QByteArray &out, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Takes exactly four characters of id, so a shorter name needs its trailing space, as in "fmt ".
// The size covers the chunk's content alone, without these eight bytes.
void putChunkHeader(QByteArray &out, const char *id, quint32 size)
{
    out.append(id, 4);
    putU32(out, size);
}

QByteArray seededBytes(quint64 seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed;
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(nextSeeded(state));
    return bytes;
}

// Collects an encoded FLAC stream in memory. Seek and tell are there so that the encoder can go
// back at finish() and fill in the STREAMINFO fields known only then, which is why position is
// kept apart from the end of bytes.
class FlacWriter : public FLAC::Encoder::Stream
{
public:
    QByteArray bytes;
    qint64 position = 0;

protected:
    FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t size, uint32_t, uint32_t) override
    {
        const qint64 end = position + qint64(size);
        // Grows only when the write passes the end, so rewriting the header after a seek replaces
        // bytes in place and keeps the audio behind them.
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + position, buffer, size);
        position = end;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override
    {
        position = qint64(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64 *offset) override
    {
        *offset = FLAC__uint64(position);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

} // namespace

// Gathers everything after the RIFF size field in body first, because that size is the length of
// exactly this part, "WAVE" included.
WaveFile makeWave(const WaveLayout &layout, const QByteArray &sampleBytes)
{
    QByteArray body("WAVE");
    if (layout.junkBytes > 0) {
        putChunkHeader(body, "junk", quint32(layout.junkBytes));
        body.append(QByteArray(layout.junkBytes, 'j'));
    }
    const int blockAlign = layout.channels * (layout.bitsPerSample / 8);
    putChunkHeader(body, "fmt ", quint32(layout.fmtSize));
    // 0xFFFE marks the extensible form, where the real format stands in the GUID further down; its
    // first two bytes, 01 00, say PCM. The shorter forms state PCM (1) directly.
    putU16(body, layout.fmtSize == 40 ? 0xFFFE : 1);
    putU16(body, quint32(layout.channels));
    putU32(body, quint32(layout.sampleRate));
    putU32(body, quint32(layout.sampleRate * blockAlign));
    putU16(body, quint32(blockAlign));
    putU16(body, quint32(layout.bitsPerSample));
    // The length of the extension that follows: 0 for the 18-byte form and 22 for the 40-byte
    // form, made up of valid bits (2), speaker mask (4) and GUID (16).
    if (layout.fmtSize >= 18)
        putU16(body, quint32(layout.fmtSize - 18));
    if (layout.fmtSize == 40) {
        putU16(body, quint32(layout.bitsPerSample));
        // Speaker mask: 3 is front left plus front right, 4 is front centre for mono.
        putU32(body, layout.channels == 2 ? 3 : 4);
        body.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    }
    if (layout.withLevel) {
        putChunkHeader(body, "ZON0", 4);
        quint32 bits;
        // Moves the float's bits into an integer unchanged, so that putU32 can store them low byte
        // first.
        std::memcpy(&bits, &layout.level, 4);
        putU32(body, bits);
    }
    QByteArray smpl;
    if (layout.loops >= 0) {
        // The fixed part is nine 32-bit fields, 36 bytes; a loop record adds six more, giving 60.
        // The writes below must add up to this size, or a reader would look for the next chunk in
        // the wrong place.
        putChunkHeader(smpl, "smpl", layout.loops > 0 ? 60 : 36);
        for (int i = 0; i < 7; ++i)
            putU32(smpl, i == 3 ? 60 : 0); // unity note 60
        putU32(smpl, quint32(layout.loops));
        putU32(smpl, 0);
        if (layout.loops > 0) {
            putU32(smpl, 0);
            putU32(smpl, 0);
            putU32(smpl, layout.loopStart);
            putU32(smpl, layout.loopEnd);
            putU32(smpl, 0);
            putU32(smpl, 0);
        }
    }
    if (!layout.smplAfterData)
        body.append(smpl);
    putChunkHeader(body, "data", quint32(sampleBytes.size()));
    WaveFile wave;
    // body lacks "RIFF" and its size, hence the 8. With a 16-byte fmt and no optional chunk this
    // gives 8 + 4 + 24 + 8 = 44.
    wave.dataOffset = 8 + body.size();
    body.append(sampleBytes);
    // RIFF pads odd data to an even length. The pad byte is left out of the data size but counts
    // in the RIFF size; five mono 24-bit frames, 15 bytes, need one.
    if (sampleBytes.size() & 1)
        body.append('\0');
    if (layout.smplAfterData)
        body.append(smpl);
    putChunkHeader(wave.bytes, "RIFF", quint32(body.size()));
    wave.bytes.append(body);
    return wave;
}

// Encodes the blocks into a separate buffer first, because the header holds their count and
// offsets, known only afterwards. 3000 frames at 1024 per block give blocks of 1024, 1024 and 952
// frames; no frames give an empty table and just the end marker.
ZizeFile makeZize(const ZizeLayout &layout, const QByteArray &sampleBytes, int channels)
{
    constexpr int kMaxPayload = 4352;
    const qint64 frames = sampleBytes.size() / (2 * channels);
    ZizeFile file;
    QByteArray blocks;
    std::vector<qint32> values(size_t(layout.blockFrames) * size_t(channels));
    // Roomier than the accepted maximum, so that a payload above it can be reported by the check
    // below.
    std::vector<quint8> payload(size_t(kMaxPayload) * 4);
    const auto *samples = reinterpret_cast<const qint16 *>(sampleBytes.constData());
    for (qint64 first = 0; first < frames; first += layout.blockFrames) {
        const int n = int(std::min<qint64>(layout.blockFrames, frames - first));
        for (int i = 0; i < n * channels; ++i) {
            qint16 v;
            std::memcpy(&v, samples + first * channels + i, 2);
            values[size_t(i)] = v;
        }
        const int size = xqj::zonext::zize::compress_audio_block(values.data(), n, channels, layout.stereoMode,
                                                                 payload.data(), int(payload.size()));
        if (size < 0 || size > kMaxPayload)
            qFatal("a ZIZE block payload of %d bytes is beyond what a reader accepts", size);
        file.blocks.push_back(blocks.size());
        blocks.append("zize", 4);
        // The size field counts 16-bit words: a payload of 600 bytes is stored as 300. The end
        // marker has 0 in both fields and gets no entry in the offset table.
        putU16(blocks, quint32(size / 2));
        putU16(blocks, quint32(n));
        blocks.append(reinterpret_cast<const char *>(payload.data()), size);
    }
    blocks.append("zize\0\0\0\0", 8);

    QByteArray &out = file.bytes;
    out.append("ZIZE", 4);
    putU32(out, quint32(channels));
    putU32(out, quint32(layout.sampleRate));
    putU32(out, quint32(frames));
    putU32(out, layout.loopStart);
    putU32(out, layout.loopEnd);
    quint32 level;
    std::memcpy(&level, &layout.level, 4);
    putU32(out, level);
    putU32(out, quint32(file.blocks.size()));
    // The stored table is relative to the block area, which follows the 32-byte header and 4 bytes
    // per block, so it starts at 44 for three blocks. The returned offsets count from the start of
    // the file instead, so the table has to be written before they are shifted.
    for (const qint64 offset : file.blocks)
        putU32(out, quint32(offset));
    file.dataOffset = out.size();
    for (qint64 &offset : file.blocks)
        offset += file.dataOffset;
    out.append(blocks);
    return file;
}

// Computes one channel after the other but stores them interleaved. The channels share one random
// state, so the second draws its pitch and noise from where the first stopped.
QByteArray makeSamples(quint64 seed, int channels, qint64 frames, int bytesPerSample)
{
    QByteArray bytes(frames * channels * bytesPerSample, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    quint64 state = seed;
    // Leaves headroom for the noise: 12000 plus 32 fits 16 bits, and 3000000 plus 2048 fits 24
    // bits, whose limit is 8388607.
    const double amplitude = bytesPerSample == 3 ? 3.0e6 : 12000.0;
    for (int c = 0; c < channels; ++c) {
        // A sine from a recursive oscillator plus a little noise: FLAC has real work to do.
        const double w = 0.01 + 0.05 * double(nextSeeded(state) % 1000) / 1000.0;
        const double k = 2.0 * std::cos(w);
        // Each sample is k * y1 - y2, the recurrence of a sine with step w. Starting from its
        // values at -w and -2w makes the first result sin(0) = 0.
        double y1 = std::sin(-w) * amplitude, y2 = std::sin(-2.0 * w) * amplitude;
        const int noise = bytesPerSample == 3 ? 4096 : 64;
        for (qint64 f = 0; f < frames; ++f) {
            const double y = k * y1 - y2;
            y2 = y1;
            y1 = y;
            const qint32 value = qint32(y) + qint32(nextSeeded(state) % quint64(noise)) - noise / 2;
            unsigned char *p = out + (f * channels + c) * bytesPerSample;
            // Low byte first in two's complement: -2 becomes FE FF, or FE FF FF with three bytes.
            for (int b = 0; b < bytesPerSample; ++b)
                p[b] = static_cast<unsigned char>(quint32(value) >> (8 * b));
        }
    }
    return bytes;
}

// Unpacks the bytes into the 32-bit integers the encoder takes, then feeds them in pieces.
// Settings and metadata must be in place before init(), which starts the stream with them.
QByteArray makeFlac(const QByteArray &sampleBytes, int channels, int bitsPerSample, int sampleRate, const float *level,
                    int compressionLevel)
{
    const int bytesPerSample = bitsPerSample / 8;
    const qint64 count = sampleBytes.size() / bytesPerSample;
    std::vector<FLAC__int32> samples(static_cast<std::size_t>(count), 0);
    const auto *in = reinterpret_cast<const unsigned char *>(sampleBytes.constData());
    for (qint64 i = 0; i < count; ++i) {
        quint32 value = 0;
        for (int b = 0; b < bytesPerSample; ++b)
            value |= quint32(in[i * bytesPerSample + b]) << (8 * b);
        const int shift = 32 - bitsPerSample;
        // Moves the sign bit up to bit 31 and shifts back to extend it: the 16-bit bytes FE FF are
        // assembled as 65534 and become -2.
        samples[size_t(i)] = FLAC__int32(qint32(value << shift) >> shift);
    }
    FlacWriter writer;
    writer.set_channels(uint32_t(channels));
    writer.set_bits_per_sample(uint32_t(bitsPerSample));
    writer.set_sample_rate(uint32_t(sampleRate));
    writer.set_compression_level(uint32_t(compressionLevel));
    writer.set_total_samples_estimate(FLAC__uint64(count / channels));
    FLAC__StreamMetadata *application = nullptr;
    if (level) {
        application = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
        std::memcpy(application->data.application.id, "ZON0", 4);
        FLAC__byte data[4];
        std::memcpy(data, level, 4);
        // The last argument asks for a copy, needed because data goes out of scope before the
        // block is encoded.
        FLAC__metadata_object_application_set_data(application, data, 4, true);
        writer.set_metadata(&application, 1);
    }
    if (writer.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        qFatal("FLAC encoder did not start");
    const qint64 frames = count / channels;
    constexpr qint64 kBlock = 65536;
    // n counts frames, not single values, so the pointer moves by f * channels. 70000 frames go in
    // as 65536 and 4464.
    for (qint64 f = 0; f < frames; f += kBlock) {
        const qint64 n = qMin(kBlock, frames - f);
        if (!writer.process_interleaved(samples.data() + f * channels, uint32_t(n)))
            qFatal("FLAC encoding failed");
    }
    // Flushes the last block and completes STREAMINFO. The metadata object still belongs to this
    // function and has to outlive the encoding, so it is deleted only after this call.
    writer.finish();
    if (application)
        FLAC__metadata_object_delete(application);
    return writer.bytes;
}

// XORs each byte with half of the key for its 16-bit word, the low half at even offsets and the
// high half at odd ones. With position 3 the first byte takes the high half of key 1. A second
// call with the same position restores the data.
void scrambleSampleData(QByteArray &bytes, qint64 position)
{
    for (qint64 i = 0; i < bytes.size(); ++i) {
        const quint64 at = quint64(position + i);
        const quint16 key = xqj::zonext::scrambleKey(at / 2);
        bytes[i] = char(quint8(bytes[i]) ^ quint8((at & 1) ? key >> 8 : key));
    }
}

// After the 32-bit count, each entry has 17 fixed bytes (offset 8, length 4, flag 1, source length
// 4) and then its source, unpadded. With no table of positions, an entry is reached only by
// walking over those before it.
QByteArray makeIndex(const std::vector<IndexEntrySpec> &entries)
{
    QByteArray index;
    putU32(index, quint32(entries.size()));
    for (const IndexEntrySpec &entry : entries) {
        putU64(index, quint64(entry.destinationOffset));
        putU32(index, quint32(entry.destinationLength));
        index.append(entry.scrambled ? '\x01' : '\0');
        putU32(index, quint32(entry.source.size()));
        index.append(entry.source);
    }
    return index;
}

std::vector<ZONextFileSpec> ZONextPackageSpec::defaultFiles()
{
    ZONextFileSpec first;
    first.file = QStringLiteral("Instruments.kavolume");
    const SampleSource sources[] = {SampleSource::Flac16, SampleSource::Flac24, SampleSource::Riff16,
                                    SampleSource::Riff24, SampleSource::Zize16};
    int n = 0;
    for (const SampleSource source : sources) {
        for (const bool scrambled : {false, true}) {
            ZONextSampleSpec sample;
            sample.source = source;
            sample.scrambled = scrambled;
            // The properties follow n with periods of 2, 3 and 4 to mix them. For n = 5 this is a
            // scrambled Riff16 sample in stereo with 5385 frames, a 40-byte fmt, one loop and 7
            // junk bytes. Scrambling alternates with n too, so here the unscrambled samples are
            // the mono ones with a level.
            sample.channels = 1 + n % 2;
            sample.frames = 1500 + 777 * n;
            sample.fmtSize = n % 3 == 0 ? 16 : (n % 3 == 1 ? 18 : 40);
            sample.loops = n % 3 - 1;
            sample.withLevel = n % 2 == 0;
            sample.junkBytes = n % 4 == 1 ? 7 : 0;
            first.samples.push_back(sample);
            ++n;
        }
    }
    ZONextFileSpec second;
    second.file = QStringLiteral("Extras/Ambience.kavolume");
    // An odd length, so the first container starts at an odd offset.
    second.headerBytes = 1001;
    second.namedSources = true;
    ZONextSampleSpec odd;
    odd.channels = 1;
    odd.frames = 4095;
    odd.source = SampleSource::Riff16;
    second.samples = {odd, ZONextSampleSpec{}};
    return {first, second};
}

GeneratedZONextPackage writeZONextPackage(const QString &folder, const ZONextPackageSpec &spec)
{
    GeneratedZONextPackage package;
    package.folder = folder;
    package.descriptorPath = folder + QLatin1Char('/') + spec.descriptorName;
    QDir().mkpath(folder);
    QJsonArray files;
    // Package seeds 1 and 2 start at 7919 and 15838. The counter then moves by one per file header
    // and two per sample, so small packages with neighbouring seeds do not share values.
    quint64 seed = spec.seed * 7919;
    for (const ZONextFileSpec &fileSpec : spec.files) {
        QByteArray expected = seededBytes(++seed, fileSpec.headerBytes);
        QByteArray skeleton = expected;
        std::vector<IndexEntrySpec> entries;
        qint64 sampleBytes = 0;
        for (const ZONextSampleSpec &sample : fileSpec.samples) {
            const bool wide = sample.source == SampleSource::Flac24 || sample.source == SampleSource::Riff24;
            const int bytesPerSample = wide ? 3 : 2;
            const QByteArray audio = makeSamples(++seed, sample.channels, sample.frames, bytesPerSample);
            // Ranges from 0.5 to 1.49. With package seed 1 the first sample has seed 7921 and so
            // level 0.71.
            const float level = 0.5f + float(seed % 100) / 100.0f;

            WaveLayout container;
            container.channels = sample.channels;
            container.bitsPerSample = 8 * bytesPerSample;
            container.fmtSize = sample.fmtSize;
            container.loops = sample.loops;
            container.loopStart = quint32(sample.frames / 4);
            container.loopEnd = quint32(sample.frames / 2);
            container.withLevel = sample.withLevel;
            container.level = level;
            container.junkBytes = sample.junkBytes;
            container.smplAfterData = sample.junkBytes > 0;
            WaveFile wave = makeWave(container, audio);
            QByteArray hollow = wave.bytes;
            // Blanks the audio before scrambling, which covers the whole container, headers
            // included. In the skeleton a scrambled container therefore carries bare key bytes in
            // the audio's place, not zeros.
            std::memset(hollow.data() + wave.dataOffset, 0, size_t(audio.size()));
            if (sample.scrambled) {
                scrambleSampleData(wave.bytes, 0);
                scrambleSampleData(hollow, 0);
            }

            IndexEntrySpec entry;
            // Taken before the container is appended, so it is the container's start. In the
            // default package the first one lies at 364 and takes 3056 bytes; after a 2-byte gap
            // the next starts at 3422.
            entry.destinationOffset = expected.size();
            entry.destinationLength = qint32(wave.bytes.size());
            entry.scrambled = sample.scrambled;
            if (sample.source == SampleSource::Flac16 || sample.source == SampleSource::Flac24) {
                entry.source = makeFlac(audio, sample.channels, 8 * bytesPerSample, 44100,
                                        sample.withLevel ? &level : nullptr, spec.flacCompression);
            } else if (sample.source == SampleSource::Zize16) {
                // The ZIZE header has fixed fields for loop and level, so both are filled even
                // when the container has no smpl or ZON0 chunk.
                ZizeLayout zize;
                zize.loopStart = container.loopStart;
                zize.loopEnd = container.loopEnd;
                zize.level = level;
                entry.source = makeZize(zize, audio, sample.channels).bytes;
            } else {
                // Uses a plain layout without junk or smpl, so the audio starts at 44, or 56 with
                // a level, wherever the container has it.
                WaveLayout plain;
                plain.channels = sample.channels;
                plain.bitsPerSample = 8 * bytesPerSample;
                plain.withLevel = sample.withLevel;
                plain.level = level;
                entry.source = makeWave(plain, audio).bytes;
            }
            // The source is scrambled as a whole on offsets of its own, counted from 0 like the
            // container's.
            if (sample.scrambled)
                scrambleSampleData(entry.source, 0);
            entries.push_back(entry);
            sampleBytes += audio.size();

            expected.append(wave.bytes);
            skeleton.append(hollow);
            // A few bytes between containers.
            ++seed;
            // Adds 0 to 4 bytes, the same in both files, so that their offsets stay equal.
            const QByteArray gap = seededBytes(seed, qint64(seed % 5));
            expected.append(gap);
            skeleton.append(gap);
        }

        GeneratedZONextFile generated;
        generated.file = fileSpec.file;
        generated.size = expected.size();
        // Covers the finished file with its scrambled containers. The descriptor gets 0 in both
        // checksum fields, so this value is handed on only in the returned package.
        generated.crc = quint32(crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(expected.constData()),
                                        size_t(expected.size())));
        generated.sampleBytes = sampleBytes;
        const QString skeletonName = fileSpec.namedSources ? fileSpec.file + QStringLiteral(".skel")
                                                           : fileSpec.file + QStringLiteral(".x");
        const QString indexName = fileSpec.namedSources ? fileSpec.file + QStringLiteral(".idx")
                                                        : fileSpec.file + QStringLiteral(".y");
        generated.skeleton = folder + QLatin1Char('/') + skeletonName;
        generated.index = folder + QLatin1Char('/') + indexName;
        writeFileBytes(generated.skeleton, zstdCompress(skeleton, spec.zstdLevel));
        writeFileBytes(generated.index, makeIndex(entries));
        if (!spec.expectedFolder.isEmpty()) {
            generated.expected = spec.expectedFolder + QLatin1Char('/') + fileSpec.file;
            writeFileBytes(generated.expected, expected);
        }
        QJsonObject entry{{QStringLiteral("title"), QFileInfo(fileSpec.file).completeBaseName()},
                          {QStringLiteral("id"),
                           QString(QStringLiteral("com.example.ka.") + QFileInfo(fileSpec.file).completeBaseName())},
                          {QStringLiteral("description"), QStringLiteral("Synthetic volume")},
                          {QStringLiteral("file"), fileSpec.file},
                          {QStringLiteral("checksumX"), 0},
                          {QStringLiteral("checksumY"), 0},
                          {QStringLiteral("installedSize"), QJsonValue(generated.size)}};
        // Only the .skel and .idx names are listed; for .x and .y a reader has to derive the name
        // from the "file" entry.
        if (fileSpec.namedSources) {
            entry.insert(QStringLiteral("fileX"), skeletonName);
            entry.insert(QStringLiteral("fileY"), indexName);
        }
        files.append(entry);
        package.files.push_back(generated);
    }
    DescriptorEnvelope envelope;
    envelope.type = QStringLiteral("zonext");
    envelope.version = spec.version;
    envelope.id = QStringLiteral("zonext-%1").arg(spec.seed);
    envelope.title = QStringLiteral("Generated library %1").arg(spec.seed);
    envelope.description = QStringLiteral("Synthetic Kalrion content");
    envelope.productGuid = spec.productGuid;
    envelope.componentGuid = spec.componentGuid;
    envelope.installFolder = spec.installFolder;
    const QJsonObject descriptor = makeDescriptor(envelope, files);
    writeDescriptor(package.descriptorPath, descriptor);
    package.descriptor = descriptor;
    return package;
}

} // namespace testsupport
