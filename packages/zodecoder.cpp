/*
 * Turns one stored file into scrambled PCM by letting libFLAC drive both ends. run() starts the
 * decoder, which pulls bytes through read_callback() (chunk, CRC, descrambling, zstd) and pushes
 * frames through write_callback() (interleaving, scrambling, staging, writing). m_stop carries the
 * reason for ending between the callbacks and run(), which picks the result from it. After
 * decoding, drainInput() completes the CRC and finishOutput() brings the file to its final size.
 * An object serves one file and one run().
 */
#include "packages/zodecoder_p.h"

#include "base/playersettings.h"
#include "base/scrambletable.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

static_assert(std::endian::native == std::endian::little, "the PCM is written as little-endian words");

// libFLAC blocks hold at most 65,535 samples; the staging buffer takes 32,768 frames at once.
constexpr unsigned kMaxBlockSize = 32768;
// Two channels of 16 bits make 4 bytes a frame, so this is 131,072 bytes.
constexpr size_t kMaxFrameBytes = size_t(kMaxBlockSize) * 4;
// Decoded frames are gathered and written in pieces of about 1 MiB (less for small files).
constexpr std::int64_t kFlushAt = 1 << 20;

// Retries a read that a signal interrupted; returns 0 at the end of the file and −1 with errno set
// on failure.
ssize_t readSome(int fd, std::uint8_t *data, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// A write may take only part of the data, so the loop goes on from where it stopped. A result of 0
// counts as failure, which keeps the loop from spinning without progress.
bool writeAll(int fd, const std::uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

// The progress callback is kept by reference and the cancel flag by pointer, so both must outlive
// the decoder. A negative limit becomes 0.
ZoDecoder::ZoDecoder(const std::string &storedPath, const std::string &outputPath, std::int64_t outputLimit,
                     const ZoDecompressor::Progress &progress, const std::atomic<bool> *cancel)
    : m_storedPath(storedPath)
    , m_limit(outputLimit < 0 ? 0 : outputLimit)
    , m_progress(progress)
    , m_cancel(cancel)
    , m_chunkSize(ZSTD_DStreamInSize())
    , m_crc(crc32_z(0L, Z_NULL, 0))
{
    try {
        setUp(storedPath, outputPath);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what setUp() had
        // opened is released here.
        release();
        throw;
    }
}

void ZoDecoder::setUp(const std::string &storedPath, const std::string &outputPath)
{
    m_zstd = ZSTD_createDStream();
    if (!m_zstd || ZSTD_isError(ZSTD_initDStream(m_zstd)))
        throw std::runtime_error("Error creating zstream.");

    m_input = ::open(storedPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_input < 0)
        throw std::runtime_error("Error creating input file '" + storedPath + "'");
    ::posix_fadvise(m_input, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Chunks of the size zstd prefers, or of the whole file when it is smaller.
    struct stat info;
    // An empty file still gets a one-byte chunk, so that a read returning 0 means the end of the
    // input and not a request for nothing.
    if (::fstat(m_input, &info) == 0 && info.st_size >= 0 && size_t(info.st_size) < m_chunkSize)
        m_chunkSize = std::max<size_t>(size_t(info.st_size), 1);
    m_chunk.reset(new std::uint8_t[m_chunkSize]);

    const ::FLAC__StreamDecoderInitStatus status = init();
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw std::runtime_error("Decoder init error:" + std::to_string(int(status)));

    // A limit of 100 bytes gives 4,096, one of 500,000 gives 500,000, and one of 10 MiB gives
    // 1,048,576. Staging has room for one largest frame beyond this, so a whole frame fits
    // whenever the fill is still below the mark.
    m_flushAt = size_t(std::clamp<std::int64_t>(m_limit, 4096, kFlushAt));
    m_staging.reset(new std::uint8_t[m_flushAt + kMaxFrameBytes]);
    // Always a new file, never written through a link: a stale file or a link of that name is
    // removed first (unlink removes a link, not its target).
    const auto create = [&] {
        return ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    };
    // Done last, so a throw further up leaves an existing output file alone. A failure is not
    // thrown: m_output stays −1, and flushOutput() or finishOutput() turns that into WriteFailed.
    m_output = create();
    if (m_output < 0 && errno == EEXIST && ::unlink(outputPath.c_str()) == 0)
        m_output = create();
}

ZoDecoder::~ZoDecoder()
{
    release();
}

// Shared by the destructor and the failure path of the constructor, so it copes with a half-built
// object: descriptors are tested against −1, and zstd accepts a null stream.
void ZoDecoder::release()
{
    finish();
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    m_input = m_output = -1;
    ZSTD_freeDStream(m_zstd);
    m_zstd = nullptr;
}

void ZoDecoder::stop(Stop reason, std::string error)
{
    // The first reason counts; reaching the output limit only ends decoding.
    if (m_stop != Stop::None && m_stop != Stop::LimitReached)
        return;
    // A WriteFailed from finishOutput() can thus replace LimitReached, while a later error cannot
    // hide a cancel.
    m_stop = reason;
    m_error = std::move(error);
}

// Reads the next chunk, adds it to the CRC and descrambles it. False on a read error.
bool ZoDecoder::readChunk()
{
    const ssize_t got = readSome(m_input, m_chunk.get(), m_chunkSize);
    if (got < 0) {
        stop(Stop::ReadFailed, "Could not read file '" + m_storedPath + "': " + std::strerror(errno));
        return false;
    }
    m_chunkPos = 0;
    m_chunkFill = size_t(got);
    if (got == 0) {
        m_inputEnd = true;
        return true;
    }
    // The CRC covers the stored bytes, so it has to be taken before descrambling changes them in
    // place. m_inputOffset is still the file offset of the first byte of the chunk here and moves
    // on afterwards.
    m_crc = crc32_z(m_crc, m_chunk.get(), m_chunkFill);
    descrambleMfxPayload(std::uint32_t(m_inputOffset), m_chunk.get(), std::uint32_t(m_chunkFill));
    m_inputOffset += m_chunkFill;
    return true;
}

// The stored bytes that decoding did not need still belong to the CRC.
bool ZoDecoder::drainInput()
{
    while (!m_inputEnd) {
        if (cancelled()) {
            // Set directly, since stop() would keep the FormatError with which run() may have come
            // here.
            m_stop = Stop::Cancelled;
            return false;
        }
        // These bytes go into the CRC alone and are not descrambled. They overwrite the chunk, so
        // read_callback() must not run after this.
        const ssize_t got = readSome(m_input, m_chunk.get(), m_chunkSize);
        if (got < 0) {
            m_stop = Stop::ReadFailed;
            m_error = "Could not read file '" + m_storedPath + "': " + std::strerror(errno);
            return false;
        }
        if (got == 0)
            m_inputEnd = true;
        else
            m_crc = crc32_z(m_crc, m_chunk.get(), size_t(got));
    }
    return true;
}

::FLAC__StreamDecoderReadStatus ZoDecoder::read_callback(FLAC__byte buffer[], size_t *bytes)
{
    const size_t wanted = *bytes;
    *bytes = 0;
    if (m_stop != Stop::None)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    ZSTD_outBuffer out{buffer, wanted, 0};
    while (out.pos < wanted) {
        if (cancelled()) {
            stop(Stop::Cancelled);
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        // At the end of the input the chunk is empty, and zstd is still called to hand out what it
        // holds back.
        if (m_chunkPos == m_chunkFill && !m_inputEnd && !readChunk())
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        ZSTD_inBuffer in{m_chunk.get(), m_chunkFill, m_chunkPos};
        const size_t before = out.pos;
        const size_t result = ZSTD_decompressStream(m_zstd, &out, &in);
        if (ZSTD_isError(result)) {
            stop(Stop::StreamError, std::string("Error decompressing stream: ") + ZSTD_getErrorName(result));
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        m_chunkPos = in.pos;
        m_decompressed += out.pos - before;
        // Ends only when the input is used up and the last call added nothing. If 3,000 of 8,192
        // wanted bytes are left, this call returns the 3,000 with CONTINUE and the next returns 0
        // with END_OF_STREAM.
        if (m_inputEnd && m_chunkPos == m_chunkFill && out.pos == before) {
            *bytes = out.pos;
            return out.pos > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                               : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
    }
    *bytes = out.pos;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

std::string ZoDecoder::formatError(unsigned channels, unsigned bits, unsigned blockSize) const
{
    return "Unsupported FLAC stream in '" + m_storedPath + "': " + std::to_string(channels) + " channels of "
        + std::to_string(bits) + " bits in blocks of up to " + std::to_string(blockSize)
        + " samples (2 channels of 16 bits in blocks of up to " + std::to_string(kMaxBlockSize)
        + " samples are supported)";
}

void ZoDecoder::metadata_callback(const ::FLAC__StreamMetadata *metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
    // This callback has no status to return, so the reason is only recorded here; the next read or
    // write callback sees it and aborts.
    if (info.channels != 2 || info.bits_per_sample != 16 || info.max_blocksize > kMaxBlockSize)
        stop(Stop::FormatError, formatError(info.channels, info.bits_per_sample, info.max_blocksize));
    m_streamInfo = true;
}

void ZoDecoder::error_callback(::FLAC__StreamDecoderErrorStatus)
{
    // Lost sync and damaged frames: the CRC-32 of the stored bytes tells whether the file is sound.
}

::FLAC__StreamDecoderWriteStatus ZoDecoder::write_callback(const ::FLAC__Frame *frame,
                                                           const FLAC__int32 *const buffer[])
{
    if (m_stop != Stop::None)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (cancelled()) {
        stop(Stop::Cancelled);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const FLAC__FrameHeader &header = frame->header;
    if (!m_streamInfo) {
        stop(Stop::FormatError, "No FLAC stream information in '" + m_storedPath + "'");
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Frame headers are checked too: STREAMINFO's block size is only a promise.
    if (header.channels != 2 || header.bits_per_sample != 16 || header.blocksize > kMaxBlockSize) {
        stop(Stop::FormatError, formatError(header.channels, header.bits_per_sample, header.blocksize));
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    const size_t frames = header.blocksize;
    if (m_stagingFill + frames * 4 > m_flushAt + kMaxFrameBytes && !flushOutput())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    std::uint8_t *out = m_staging.get() + m_stagingFill;
    const FLAC__int32 *left = buffer[0];
    const FLAC__int32 *right = buffer[1];
    for (size_t i = 0; i < frames; ++i) {
        // The cast to 16 bits drops the sign extension, which would otherwise spill into the other
        // channel. Left −1 and right 2 make 0x0002FFFF, stored as FF FF 02 00, so left comes
        // first.
        const std::uint32_t word = std::uint32_t(std::uint16_t(left[i]))
            | (std::uint32_t(std::uint16_t(right[i])) << 16);
        std::memcpy(out + 4 * i, &word, 4);
    }
    size_t bytes = frames * 4;
    // The frame that crosses the limit is cut. With a limit of 10,000 and 8,192 bytes produced, a
    // frame of 4,096 bytes keeps 1,808.
    if (std::int64_t(bytes) > m_limit - m_written)
        bytes = size_t(m_limit - m_written);
    // The scramble position is the output offset of the first byte, so this must come before
    // m_written moves on.
    scramble::scramble(std::uint32_t(m_written), out, bytes);
    m_stagingFill += bytes;
    m_written += std::int64_t(bytes);
    if (m_stagingFill >= m_flushAt && !flushOutput())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Also taken when the stream fills the limit exactly; run() therefore ignores the decoder
    // state once a reason is set.
    if (m_written >= m_limit) {
        stop(Stop::LimitReached);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

bool ZoDecoder::flushOutput()
{
    // Returns true even without an output file, so for an empty stream finishOutput() is the one
    // to notice that it is missing.
    if (m_stagingFill == 0)
        return true;
    if (m_output < 0 || !writeAll(m_output, m_staging.get(), m_stagingFill)) {
        stop(Stop::WriteFailed);
        return false;
    }
    if (m_progress)
        m_progress(m_stagingFill);
    m_stagingFill = 0;
    return true;
}

// Writes what is staged, sets the size to the limit and closes the output.
bool ZoDecoder::finishOutput()
{
    if (!flushOutput())
        return false;
    // A stream shorter than the limit is extended with zero bytes, which are not scrambled: 600
    // bytes under a limit of 1,000 leave 400 zeros.
    if (m_output < 0 || ::ftruncate(m_output, m_limit) != 0) {
        stop(Stop::WriteFailed);
        return false;
    }
    const int fd = m_output;
    // Cleared before closing, so release() does not close the descriptor again, even if close()
    // fails.
    m_output = -1;
    if (::close(fd) != 0) {
        stop(Stop::WriteFailed);
        return false;
    }
    // The flushed pieces and this remainder add up to the limit, so progress reaches its full
    // total for short streams too.
    if (m_progress && m_limit > m_written)
        m_progress(std::uint64_t(m_limit - m_written));
    return true;
}

ZoDecodeResult ZoDecoder::run()
{
    ZoDecodeResult result;
    process_until_end_of_stream();
    // Read before finish(), which resets the decoder and its state.
    const ::FLAC__StreamDecoderState state = get_state();
    finish();

    if (m_stop == Stop::None && state != FLAC__STREAM_DECODER_END_OF_STREAM)
        stop(Stop::StreamError,
             "FLAC decoding failed for '" + m_storedPath + "': " + FLAC__StreamDecoderStateString[state]);
    // An empty stream is an empty file; other bytes must be FLAC.
    if (m_stop == Stop::None && !m_streamInfo && m_decompressed > 0)
        stop(Stop::FormatError, "No FLAC stream in '" + m_storedPath + "'");

    if (m_stop == Stop::None || m_stop == Stop::LimitReached) {
        // Draining comes first: after a cancel or a read error the output is neither flushed nor
        // resized.
        if (drainInput() && finishOutput())
            result.status = ZoDecodeResult::Status::Decoded;
    } else if (m_stop == Stop::FormatError) {
        // Damage can look like an unsupported stream: the caller compares the whole CRC.
        drainInput();
    }
    // m_stop is looked at again because draining and finishing may have changed it. Only the three
    // Failed reasons carry an error text.
    switch (m_stop) {
    case Stop::Cancelled: result.status = ZoDecodeResult::Status::Cancelled; break;
    case Stop::WriteFailed: result.status = ZoDecodeResult::Status::WriteFailed; break;
    case Stop::ReadFailed:
    case Stop::StreamError:
    case Stop::FormatError:
        result.status = ZoDecodeResult::Status::Failed;
        result.error = m_error;
        break;
    case Stop::None:
    case Stop::LimitReached: break;
    }
    result.crc = std::uint32_t(m_crc);
    // m_inputEnd is set only by a read that returned 0, so a StreamError in the middle of the file
    // leaves the CRC marked incomplete.
    result.crcComplete = m_inputEnd && m_stop != Stop::ReadFailed;
    return result;
}
