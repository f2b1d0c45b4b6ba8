// Decoding ZIZE blocks beside libFLAC decoding the same audio, encoded by "flac -5", on one
// core: MB/s of 16-bit PCM delivered (ZIZE through the block decoder and the 32-to-16-bit
// narrowing of the vector maths object, as its reader does; FLAC through libFLAC's stream
// decoder from memory), medians over rounds in which the two take turns, and both
// compression ratios. ZIZE blocks are encoded with mid/side allowed (the encoder then takes
// it for every pair that differs); the size of pairs coded channel by channel is shown too.
//
// Usage: bench_zize [rounds] [cpu] [sf2 file]. The audio: the instrument recordings of a
// SoundFont (default /usr/share/sounds/sf2/FluidR3_GM.sf2, Debian's fluid-soundfont-gm;
// stereo pairs rebuilt from their linked left and right samples, the mono samples apart),
// and 60 s of synthetic decaying stereo tones. Everything runs pinned to one processor.
#include "packages/zizecodec.h"
#include "packages/zizecodec_p.h"
#include "vectormath/klib.h"

#include <FLAC/stream_decoder.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sched.h>
#include <vector>

using namespace xqj::zonext;

namespace {

// encodeZize cuts audio into blocks of this many frames; only the last block may be shorter. Two
// channels make 2048 samples a block, well within the 8192 that decodeZize has room for.
constexpr int kBlockFrames = 1024;

// One recording set to measure. The length of pcm has to be a multiple of channels, as frames()
// and the block cutter in encodeZize divide by it.
struct Audio
{
    explicit Audio(const char *name, int channels = 2)
        : name(name)
        , channels(channels)
    {}
    // Not owned: the pointer must outlive the object, which the string literals passed in this
    // program do.
    const char *name;
    int channels;
    std::vector<std::int16_t> pcm; // interleaved
    std::int64_t frames() const { return std::int64_t(pcm.size()) / channels; }
    // Two bytes per sample, as a double because it goes straight into rates and percentages.
    double bytes() const { return double(pcm.size()) * 2; }
};

// Takes a copy, so sorting leaves the caller's rounds in order. An even count gives the mean of
// the middle two: 4, 1, 2, 3 gives 2.5. There must be at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Copies through memcpy because the fields may lie at odd addresses, where a pointer cast would be
// undefined. The bytes are taken in host order, so the result is right on a little-endian machine.
std::uint32_t le32(const char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The instrument recordings of a SoundFont: its "smpl" data (16-bit mono) cut by the sample
// headers; linked left and right samples become stereo.
bool loadSoundFont(const QString &path, Audio &stereo, Audio &mono)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // smpl and shdr below point into this array, and the two lambdas read through them, so it has
    // to live until the last sample is copied.
    const QByteArray bytes = file.readAll();
    const char *smpl = nullptr;
    qint64 smplBytes = 0;
    const char *shdr = nullptr;
    qint64 shdrBytes = 0;
    // RIFF sfbk { LIST sdta { smpl }, LIST pdta { …, shdr } }
    for (qint64 at = 12; at + 8 <= bytes.size();) {
        // The walk starts at 12, past the RIFF tag, its size and the form type. Each step needs a
        // full 8-byte chunk header within the file.
        const char *chunk = bytes.constData() + at;
        // Widened to 64 bits so that adding a 32-bit chunk size to a position cannot wrap.
        const qint64 size = le32(chunk + 4);
        if (std::memcmp(chunk, "LIST", 4) == 0) {
            // A LIST has a four-byte type after its header, so its first subchunk lies 12 bytes
            // in. The walk ends at the end of the list or of the file, whichever comes first.
            for (qint64 in = at + 12; in + 8 <= at + 8 + size && in + 8 <= bytes.size();) {
                const char *sub = bytes.constData() + in;
                const qint64 subSize = le32(sub + 4);
                if (std::memcmp(sub, "smpl", 4) == 0) {
                    smpl = sub + 8;
                    smplBytes = subSize;
                } else if (std::memcmp(sub, "shdr", 4) == 0) {
                    shdr = sub + 8;
                    shdrBytes = subSize;
                }
                in += 8 + subSize + (subSize & 1);
            }
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!smpl || !shdr)
        return false;
    const qint64 samples = smplBytes / 2;
    // Each record takes 46 bytes, so 460 bytes hold ten records and give nine usable headers.
    const int headers = int(shdrBytes / 46) - 1; // the last one is the terminal record
    auto field = [&](int i, int offset) { return le32(shdr + 46 * i + offset); };
    auto sample = [&](qint64 i) {
        std::int16_t v;
        std::memcpy(&v, smpl + 2 * i, 2);
        return v;
    };
    for (int i = 0; i < headers; ++i) {
        // Start and end count 16-bit samples from the beginning of the smpl data, not bytes, and
        // end is exclusive.
        const qint64 start = field(i, 20);
        const qint64 end = field(i, 24);
        std::uint16_t link, type;
        std::memcpy(&link, shdr + 46 * i + 42, 2);
        std::memcpy(&type, shdr + 46 * i + 44, 2);
        // Leaves out empty ranges, ranges past the sample data, and types with the top bit set,
        // which in a SoundFont mark samples kept in a device's ROM instead of the file.
        if (end <= start || end > samples || (type & 0x8000))
            continue;
        // Type 1 is mono and type 4 the left half of a pair. A right sample (type 2) is reached
        // only through the link of its left partner, so no pair is added twice; a right sample
        // without one is left out.
        if (type == 1) {
            for (qint64 s = start; s < end; ++s)
                mono.pcm.push_back(sample(s));
        } else if (type == 4 && link < headers) {
            const qint64 rStart = field(link, 20);
            const qint64 rEnd = field(link, 24);
            if (rEnd <= rStart || rEnd > samples)
                continue;
            // The halves may differ in length and interleaving needs both, so the longer is cut:
            // 1000 left and 998 right samples give 998 frames.
            const qint64 n = std::min(end - start, rEnd - rStart);
            for (qint64 s = 0; s < n; ++s) {
                stereo.pcm.push_back(sample(start + s));
                stereo.pcm.push_back(sample(rStart + s));
            }
        }
    }
    // One kind of recording is enough; run() skips the Audio that stayed empty.
    return !stereo.pcm.empty() || !mono.pcm.empty();
}

// Decaying tones with a few harmonics, slightly different in the two channels, over a quiet
// noise floor.
Audio synthetic(int seconds)
{
    Audio a("synthetic tones, stereo");
    const int rate = 44100;
    const std::int64_t frames = std::int64_t(seconds) * rate;
    a.pcm.resize(std::size_t(frames) * 2);
    // The fixed seed makes the noise repeat from run to run with the same standard library, so
    // sizes and rates stay comparable.
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 3.0);
    const double notes[] = {110.0, 146.8, 196.0, 261.6, 329.6, 440.0, 587.3, 784.0};
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i % (2 * rate)) / rate; // a new note every 2 s
        // Eight notes of 2 s repeat every 16 s. As t also restarts with each note, every note
        // begins at full strength.
        const double f = notes[(i / (2 * rate)) % 8];
        double l = 0, r = 0;
        for (int h = 1; h <= 6; ++h) {
            // Harmonic h starts at 9000 / h and fades at 1.5 + h per second, so the upper ones die
            // first. At t = 0 the six add up to at most 22050, which leaves room below the 16-bit
            // limit.
            const double amp = 9000.0 / h * std::exp(-t * (1.5 + h));
            l += amp * std::sin(2 * M_PI * f * h * t);
            // The same partials with a phase shift growing with h: the channels are alike but not
            // equal, which gives mid/side coding something to work on.
            r += amp * std::sin(2 * M_PI * f * h * t + 0.3 * h);
        }
        // Clamping comes before the cast because a value outside the 16-bit range would change its
        // sign there. Each channel draws its own noise, left first.
        a.pcm[std::size_t(2 * i)] = std::int16_t(std::lround(std::clamp(l + noise(rng), -32768.0, 32767.0)));
        a.pcm[std::size_t(2 * i + 1)] = std::int16_t(std::lround(std::clamp(r + noise(rng), -32768.0, 32767.0)));
    }
    return a;
}

struct ZizeBlocks
{
    std::vector<std::uint8_t> bytes; // blocks with their 8-byte headers, back to back
    // Used for the compression ratio only; decodeZize walks bytes and needs no offset table.
    std::size_t fileBytes = 0;       // with the 32-byte header and the offset table
    std::int64_t blocks = 0;
    // Only counted: such blocks are still stored and decoded here.
    std::int64_t oversized = 0; // payloads beyond the 4,352 bytes a reader accepts
};

// Encodes the whole recording block by block and puts a header before each payload, in the layout
// decodeZize reads back. Any block that cannot be encoded ends the program.
ZizeBlocks encodeZize(const Audio &a, int stereoMode)
{
    ZizeBlocks z;
    std::vector<std::int32_t> block(std::size_t(kBlockFrames) * a.channels);
    std::vector<std::uint8_t> payload(8192);
    std::int64_t blocks = 0;
    for (std::int64_t first = 0; first < a.frames(); first += kBlockFrames, ++blocks) {
        // The last block takes what is left: 2500 frames become 1024, 1024 and 452.
        const int frames = int(std::min<std::int64_t>(kBlockFrames, a.frames() - first));
        for (int i = 0; i < frames * a.channels; ++i)
            block[std::size_t(i)] = a.pcm[std::size_t(first * a.channels + i)];
        const int size = zize::compress_audio_block(block.data(), frames, a.channels, stereoMode, payload.data(),
                                                    int(payload.size()));
        // A negative size is a failure. The length field has 12 bits and counts 16-bit words, so
        // 8190 bytes still fit, while a full 8192-byte buffer (4096 words) does not.
        if (size < 0 || size / 2 > 0xfff)
            qFatal("a block does not fit its header");
        z.oversized += size > 4352;
        // The decoder steps on by twice this number, so the payload size must be even or the next
        // header would be missed.
        const std::uint16_t words = std::uint16_t(size / 2);
        const std::uint16_t count = std::uint16_t(frames);
        // Four tag bytes, then words and frames, low byte first. A payload of 3000 bytes is 1500
        // words, stored as dc 05; 1024 frames are stored as 00 04.
        const std::uint8_t header[8] = {'z',
                                        'i',
                                        'z',
                                        'e',
                                        std::uint8_t(words),
                                        std::uint8_t(words >> 8),
                                        std::uint8_t(count),
                                        std::uint8_t(count >> 8)};
        z.bytes.insert(z.bytes.end(), header, header + 8);
        z.bytes.insert(z.bytes.end(), payload.begin(), payload.begin() + size);
    }
    z.blocks = blocks;
    // A 32-byte header, four bytes of offset per block, and the blocks, whose own headers are
    // already in bytes.
    z.fileBytes = 32 + 4 * std::size_t(blocks) + z.bytes.size();
    return z;
}

// What the reader does per block, from memory: header, decoder, narrowing.
void decodeZize(const ZizeBlocks &z, int channels, KLib &klib, std::int16_t *out)
{
    // Room for 2048 frames of four channels. One buffer serves all blocks, as each is narrowed
    // into out before the next is decoded.
    alignas(32) std::int32_t samples[2048 * 4];
    const std::uint8_t *p = z.bytes.data();
    const std::uint8_t *end = p + z.bytes.size();
    while (p < end) {
        // The low 12 bits count words, hence the doubling: dc 05 reads as 1500 and gives 3000
        // bytes.
        const int bytes = 2 * ((p[4] | (p[5] << 8)) & 0xfff);
        const int frames = (p[6] | (p[7] << 8)) & 0xfff;
        if (zize::decompress_audio_block(samples, frames, channels, p + 8, bytes) != 0)
            qFatal("ZIZE decoding failed");
        // Writes straight to the output position; out must have room for the frames of all blocks
        // together.
        klib.convertInt32ToInt16(out, samples, frames * channels);
        out += std::ptrdiff_t(frames) * channels;
        p += 8 + bytes;
    }
}

// Goes through files because the encoder is the flac command line tool. Both names are reused for
// each recording, so the raw file is truncated and -f lets flac overwrite its output.
QByteArray encodeFlac(const Audio &a, const QString &folder)
{
    const QString raw = folder + QStringLiteral("/audio.raw");
    const QString flac = folder + QStringLiteral("/audio.flac");
    QFile out(raw);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char *>(a.pcm.data()), qint64(a.pcm.size() * 2))
            != qint64(a.pcm.size() * 2))
        qFatal("cannot write %s", qPrintable(raw));
    // Closing flushes what QFile still buffers; otherwise flac could read a shortened file.
    out.close();
    // Raw PCM has no header, so the format is spelled out. Audio keeps no sample rate, so 44100 is
    // declared for every recording; the samples themselves are not changed by it.
    const QStringList args{QStringLiteral("-5"),
                           QStringLiteral("-s"),
                           QStringLiteral("-f"),
                           QStringLiteral("--force-raw-format"),
                           QStringLiteral("--endian=little"),
                           QStringLiteral("--sign=signed"),
                           QStringLiteral("--channels=%1").arg(a.channels),
                           QStringLiteral("--bps=16"),
                           QStringLiteral("--sample-rate=44100"),
                           QStringLiteral("-o"),
                           flac,
                           raw};
    // Not only a failing flac gives a nonzero result here: execute() returns a negative value when
    // the program cannot be started or crashes.
    if (QProcess::execute(QStringLiteral("flac"), args) != 0)
        qFatal("flac failed");
    QFile in(flac);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("no FLAC file");
    return in.readAll();
}

// The state both libFLAC callbacks share through their data pointer: at is the read position in
// the compressed bytes, out the place for the next decoded frame. Neither buffer is owned.
struct FlacSource
{
    const QByteArray *bytes;
    qint64 at = 0;
    std::int16_t *out;
};

// On entry *bytes is the room in buffer; on return it has to be the count delivered. libFLAC calls
// this again until it reports the end of the stream, with a count of zero.
FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *data)
{
    auto *s = static_cast<FlacSource *>(data);
    const qint64 n = std::min<qint64>(qint64(*bytes), s->bytes->size() - s->at);
    if (n <= 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, s->bytes->constData() + s->at, size_t(n));
    s->at += n;
    *bytes = size_t(n);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC hands over one array of 32-bit samples per channel; they are interleaved here to match
// Audio::pcm. The streams are encoded with 16 bits per sample, so the narrowing loses nothing.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                         const FLAC__int32 *const buffer[], void *data)
{
    auto *s = static_cast<FlacSource *>(data);
    const unsigned channels = frame->header.channels;
    const unsigned n = frame->header.blocksize;
    std::int16_t *out = s->out;
    if (channels == 2) {
        for (unsigned i = 0; i < n; ++i) {
            out[2 * i] = std::int16_t(buffer[0][i]);
            out[2 * i + 1] = std::int16_t(buffer[1][i]);
        }
    } else {
        for (unsigned i = 0; i < n; ++i)
            for (unsigned c = 0; c < channels; ++c)
                out[i * channels + c] = std::int16_t(buffer[c][i]);
    }
    // The next call continues behind this frame, so frames have to arrive in stream order, as they
    // do without seeking.
    s->out += std::ptrdiff_t(n) * channels;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Ends the program on any decoding error, so a damaged stream cannot enter the results as a fast
// round.
void flacError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *)
{
    qFatal("libFLAC: %s", FLAC__StreamDecoderErrorStatusString[status]);
}

// Decodes the stream with a decoder made for this call, so its creation and removal are part of
// the measured time. out must hold all samples of the stream.
void decodeFlac(const QByteArray &flac, std::int16_t *out)
{
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    FlacSource source{&flac, 0, out};
    // Without seek, tell, length and end-of-file callbacks libFLAC treats the input as a plain
    // forward stream. Its MD5 check is off by default; run() compares the samples itself.
    if (FLAC__stream_decoder_init_stream(decoder, flacRead, nullptr, nullptr, nullptr, nullptr, flacWrite, nullptr,
                                         flacError, &source)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        qFatal("libFLAC init failed");
    if (!FLAC__stream_decoder_process_until_end_of_stream(decoder))
        qFatal("libFLAC decoding failed");
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
}

// Encodes the recording once in each format, then times only the decoding, round by round, and
// prints the results. Both decoders write to the same buffer, and any sample that differs from the
// source ends the program.
void run(const Audio &a, int rounds, KLib &klib, const QString &folder)
{
    // A SoundFont may have no recordings of one kind; without samples the percentages would divide
    // by zero.
    if (a.pcm.empty())
        return;
    QElapsedTimer timer;
    timer.start();
    const ZizeBlocks zize = encodeZize(a, 2);
    // Read before the second encoding, so the printed encoding speed covers the first one alone.
    const double encodeSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Mode 0 codes the channels separately and serves only the size comparison. Mono has no such
    // choice and reuses the first result.
    const ZizeBlocks independent = a.channels == 2 ? encodeZize(a, 0) : zize;
    const QByteArray flac = encodeFlac(a, folder);

    std::vector<std::int16_t> out(a.pcm.size());
    std::vector<double> zizeRates, flacRates;
    for (int round = 0; round < rounds; ++round) {
        // Overwrites the samples of the previous decoder, which would otherwise let a decoder that
        // wrote nothing pass the comparison. It also touches the memory before the clock starts.
        std::fill(out.begin(), out.end(), std::int16_t(0x5a5a));
        timer.restart();
        decodeZize(zize, a.channels, klib, out.data());
        // Megabytes of PCM per second: 10 MB decoded in 0.05 s count as 200. The time is taken
        // before the comparison below.
        zizeRates.push_back(a.bytes() / 1e6 / (double(timer.nsecsElapsed()) / 1e9));
        if (out != a.pcm)
            qFatal("ZIZE decoded other samples");

        std::fill(out.begin(), out.end(), std::int16_t(0x5a5a));
        timer.restart();
        decodeFlac(flac, out.data());
        flacRates.push_back(a.bytes() / 1e6 / (double(timer.nsecsElapsed()) / 1e9));
        if (out != a.pcm)
            qFatal("FLAC decoded other samples");
    }
    std::printf("\n%s: %.1f MB of PCM, %d channel(s), %lld frames\n", a.name, a.bytes() / 1e6, a.channels,
                static_cast<long long>(a.frames()));
    std::printf("  %-34s %10s %10s\n", "", "ZIZE", "flac -5");
    std::printf("  %-34s %10.1f %10.1f\n", "decoding, MB/s of PCM (median)", median(zizeRates), median(flacRates));
    // The values are rates, so the slowest round is the smallest one.
    std::printf("  %-34s %10.1f %10.1f\n", "decoding, slowest round",
                *std::min_element(zizeRates.begin(), zizeRates.end()),
                *std::min_element(flacRates.begin(), flacRates.end()));
    std::printf("  %-34s %9.1f%% %9.1f%%\n", "size, % of PCM", 100.0 * double(zize.fileBytes) / a.bytes(),
                100.0 * double(flac.size()) / a.bytes());
    if (a.channels == 2)
        std::printf("  %-34s %9.1f%%\n", "size without mid/side, % of PCM",
                    100.0 * double(independent.fileBytes) / a.bytes());
    std::printf("  %-34s %10.1f\n", "ZIZE encoding, MB/s of PCM", a.bytes() / 1e6 / encodeSeconds);
    std::printf("  %-34s %10lld of %lld\n", "ZIZE payloads over 4,352 bytes", static_cast<long long>(zize.oversized),
                static_cast<long long>(zize.blocks));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args[1].toInt() : 11;
    // Without an argument the program stays on the processor it happens to be running on.
    const int cpu = args.size() > 2 ? args[2].toInt() : sched_getcpu();
    const QString soundFont = args.size() > 3 ? args[3] : QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");

    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Process id 0 means the calling thread. Child processes inherit the mask, so the flac encoder
    // runs on the same processor.
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        qFatal("cannot pin to processor %d", cpu);
    const std::shared_ptr<KLib> klib = KLib::getInstance();
    std::printf("one core (processor %d), %d rounds; ZIZE decoder variant %s, vector maths %s\n", cpu, rounds,
                zize::selectedDecoderName(), klib->getCpuString());

    // Holds the raw and FLAC files of encodeFlac and is deleted with its contents when main
    // returns.
    QTemporaryDir folder;
    Audio stereo("instrument recordings, stereo");
    Audio mono("instrument recordings, mono", 1);
    if (loadSoundFont(soundFont, stereo, mono)) {
        run(stereo, rounds, *klib, folder.path());
        run(mono, rounds, *klib, folder.path());
    } else {
        std::printf("no SoundFont at %s (apt-get install fluid-soundfont-gm): synthetic audio only\n",
                    qPrintable(soundFont));
    }
    // Runs with or without a SoundFont, so there is always one result that needs no installed
    // audio.
    run(synthetic(60), rounds, *klib, folder.path());
    return 0;
}
