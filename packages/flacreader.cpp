/*
 * Decodes a FLAC stream lying inside a larger file through libFLAC++, whose decoder pulls bytes
 * and pushes decoded frames through callbacks. The constructor reads the metadata and refuses
 * streams the reader cannot deliver. Each read() then lends the decoder the caller's buffer,
 * rewinds it and lets write_callback fill the buffer with interleaved samples. The state lives in
 * Decoder: region supplies the bytes, and failed, once set, stays set, so later reads deliver
 * nothing.
 */
#include "packages/flacreader.h"

#include "packages/sampleregion_p.h"

#include <FLAC++/decoder.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace xqj::zonext {

class FlacReader::Decoder : public FLAC::Decoder::Stream
{
public:
    SampleRegion region;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    std::uint64_t totalSamples = 0;
    std::uint32_t minBlockSize = 0;
    std::uint32_t maxBlockSize = 0;
    bool haveStreamInfo = false;
    float levelFactor = 1.0f;
    bool failed = false;
    std::string error;

    // Where decoded frames go during read().
    unsigned char *destination = nullptr;
    std::int64_t wanted = 0;
    std::int64_t copied = 0;

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t *bytes) override
    {
        if (failed) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        const std::int64_t got = region.read(buffer, std::int64_t(*bytes));
        *bytes = size_t(got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 offset) override
    {
        if (offset > std::uint64_t(region.length) || !region.seek(std::int64_t(offset)))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64 *offset) override
    {
        *offset = FLAC__uint64(region.position());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64 *length) override
    {
        *length = FLAC__uint64(region.length);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    bool eof_callback() override { return failed || region.atEnd(); }

    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override
    {
        if (failed)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        if (destination == nullptr)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; // a frame decoded by a seek
        // The copy loops step by the stream's channel count and sample width, so a frame that
        // differs must be rejected before anything is copied.
        if (std::int32_t(frame->header.channels) != channels
            || std::int32_t(frame->header.bits_per_sample) != bitsPerSample) {
            fail("FLAC frame does not match its stream");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The last frame is cut to what the caller still wants: with wanted 5000 and blocks of
        // 4096, the first call copies 4096 frames and the second 904.
        const std::int64_t n = std::min<std::int64_t>(frame->header.blocksize, wanted - copied);
        if (bitsPerSample == 16)
            copy16(buffer, n);
        else
            copy24(buffer, n);
        copied += n;
        // Abort is the normal way to stop once the count is reached; failed stays false, so the
        // next read() works again after its reset().
        return copied >= wanted ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void metadata_callback(const FLAC__StreamMetadata *metadata) override
    {
        // Runs in the constructor and again during read(), because reset() sends the decoder back
        // to the start of the stream.
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const auto &info = metadata->data.stream_info;
            channels = std::int32_t(info.channels);
            sampleRate = std::int32_t(info.sample_rate);
            bitsPerSample = std::int32_t(info.bits_per_sample);
            totalSamples = info.total_samples;
            minBlockSize = info.min_blocksize;
            maxBlockSize = info.max_blocksize;
            haveStreamInfo = true;
        } else if (metadata->type == FLAC__METADATA_TYPE_APPLICATION
                   && std::memcmp(metadata->data.application.id, "ZON0", 4) == 0 && metadata->length >= 8
                   && metadata->data.application.data != nullptr) {
            // The block's length includes the four id bytes, so a length of at least 8 leaves the
            // four bytes copied here. Without such a block the factor stays 1.
            std::memcpy(&levelFactor, metadata->data.application.data, 4);
        }
    }

    void error_callback(FLAC__StreamDecoderErrorStatus status) override
    {
        // libFLAC itself would look for the next frame and go on after an error; setting failed
        // makes the next read or write callback abort instead.
        fail(FLAC__StreamDecoderErrorStatusString[status]);
    }

private:
    void fail(const char *text)
    {
        if (!failed)
            error = text;
        failed = true;
    }

    void copy16(const FLAC__int32 *const buffer[], std::int64_t n)
    {
        // The offset counts 16-bit samples, not bytes: after 4096 stereo frames it is 8192
        // samples, or 16384 bytes.
        auto *out = reinterpret_cast<std::int16_t *>(destination) + copied * channels;
        if (channels == 2) {
            const FLAC__int32 *left = buffer[0];
            const FLAC__int32 *right = buffer[1];
            for (std::int64_t i = 0; i < n; ++i) {
                out[2 * i] = std::int16_t(left[i]);
                out[2 * i + 1] = std::int16_t(right[i]);
            }
            return;
        }
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int32_t c = 0; c < channels; ++c)
                *out++ = std::int16_t(buffer[c][i]);
    }

    void copy24(const FLAC__int32 *const buffer[], std::int64_t n)
    {
        unsigned char *out = destination + copied * channels * 3;
        for (std::int64_t i = 0; i < n; ++i) {
            for (std::int32_t c = 0; c < channels; ++c) {
                // Unsigned shifts give the low three bytes, lowest first: −2 becomes 0xFFFFFFFE
                // and is stored as FE FF FF.
                const auto value = std::uint32_t(buffer[c][i]);
                out[0] = static_cast<unsigned char>(value);
                out[1] = static_cast<unsigned char>(value >> 8);
                out[2] = static_cast<unsigned char>(value >> 16);
                out += 3;
            }
        }
    }
};

FlacReader::FlacReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length,
                       bool scrambled)
    : m_decoder(std::make_unique<Decoder>())
{
    m_decoder->region = SampleRegion{std::move(file), startOffset, length, scrambled};
    static const FLAC__byte kApplication[4] = {'Z', 'O', 'N', '0'};
    Decoder &decoder = *m_decoder;
    // The tests run in order and stop at the first failure. The application filter has to be set
    // before init(), as libFLAC delivers only STREAMINFO by default. The length limit lets
    // frameCount() return the total as a 32-bit value.
    if (!decoder.region.seek(0) || !decoder.set_metadata_respond_application(kApplication)
        || decoder.init() != FLAC__STREAM_DECODER_INIT_STATUS_OK || !decoder.process_until_end_of_metadata()
        || decoder.failed || !decoder.haveStreamInfo
        || decoder.totalSamples > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("Error reading metadata");
    // write_callback sends everything that is not 16-bit to copy24, so any other width must be
    // stopped here.
    if (decoder.bitsPerSample != 16 && decoder.bitsPerSample != 24)
        throw std::runtime_error("Unsupported FLAC sample width: " + std::to_string(decoder.bitsPerSample) + " bits");
}

FlacReader::~FlacReader()
{
    // Finishes while the Decoder object and its callbacks are still whole; m_decoder is destroyed
    // after this body.
    m_decoder->finish();
}

bool FlacReader::seekBytes(std::int32_t offset)
{
    return m_decoder->region.seek(offset);
}

bool FlacReader::seekFrame(std::int32_t frame)
{
    // The seek may decode the target frame; destination is null outside read(), so write_callback
    // drops it.
    return frame >= 0 && !m_decoder->failed && m_decoder->seek_absolute(FLAC__uint64(frame));
}

bool FlacReader::isAtEnd()
{
    return m_decoder->get_state() == FLAC__STREAM_DECODER_END_OF_STREAM;
}

std::int64_t FlacReader::position()
{
    return m_decoder->region.position();
}

std::int64_t FlacReader::read(void *destination, std::int64_t frames)
{
    Decoder &decoder = *m_decoder;
    const std::int64_t wanted = frames < 0 ? std::int64_t(decoder.totalSamples) : frames;
    if (wanted <= 0 || decoder.failed || decoder.channels == 0 || decoder.sampleRate == 0 || decoder.totalSamples == 0)
        return 0;
    decoder.destination = static_cast<unsigned char *>(destination);
    decoder.wanted = wanted;
    decoder.copied = 0;
    // reset() discards buffered input, clears the aborted state of an earlier read and rewinds
    // through seek_callback. The result of the decoding call is not used; copied holds the
    // outcome.
    if (decoder.reset())
        decoder.process_until_end_of_stream();
    // The buffer belongs to the caller and may be gone after the return, so a later seek must not
    // write into it.
    decoder.destination = nullptr;
    return decoder.copied;
}

std::int32_t FlacReader::channels()
{
    return m_decoder->channels;
}

std::int32_t FlacReader::sampleRate()
{
    return m_decoder->sampleRate;
}

std::int32_t FlacReader::frameCount()
{
    return std::int32_t(m_decoder->totalSamples);
}

std::int32_t FlacReader::bytesPerSample()
{
    return m_decoder->bitsPerSample / 8;
}

float FlacReader::levelFactor()
{
    return m_decoder->levelFactor;
}

std::string FlacReader::errorText() const
{
    return m_decoder->error;
}

} // namespace xqj::zonext
