#pragma once

// The FLAC stream decoder behind ZoDecompressor::decodeFile (private to packages/).

#include "packages/zodecompressor.h"

#include <FLAC++/decoder.h>
#include <zstd.h>

#include <memory>

// Decodes one stored file: reads it in chunks, keeps the CRC-32 of the bytes as stored,
// descrambles them, streams them through zstd into libFLAC and writes each decoded frame as
// scrambled 16-bit stereo PCM, stopping at the output limit. Errors inside libFLAC's callbacks
// are kept and answered with ABORT; nothing is thrown through libFLAC.
class ZoDecoder final : public FLAC::Decoder::Stream
{
public:
    // Throws std::runtime_error "Error creating zstream.", "Error creating input file
    // '<path>'" or "Decoder init error:<status>". An output file that cannot be created
    // makes run() report WriteFailed.
    ZoDecoder(const std::string &storedPath, const std::string &outputPath, std::int64_t outputLimit,
              const ZoDecompressor::Progress &progress, const std::atomic<bool> *cancel);
    ~ZoDecoder() override;

    // Decodes to the end of the stream (or the output limit), sizes the output to the limit
    // and closes both files.
    ZoDecodeResult run();

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t *bytes) override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame *frame,
                                                    const FLAC__int32 *const buffer[]) override;
    void metadata_callback(const ::FLAC__StreamMetadata *metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

private:
    enum class Stop { None, Cancelled, WriteFailed, ReadFailed, StreamError, FormatError, LimitReached };

    void setUp(const std::string &storedPath, const std::string &outputPath);
    void release();
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
    void stop(Stop reason, std::string error = {});
    bool readChunk();
    bool drainInput();
    bool flushOutput();
    bool finishOutput();
    std::string formatError(unsigned channels, unsigned bits, unsigned blockSize) const;

    std::string m_storedPath;
    std::int64_t m_limit;
    const ZoDecompressor::Progress &m_progress;
    const std::atomic<bool> *m_cancel;

    int m_input = -1;
    int m_output = -1;
    ZSTD_DStream *m_zstd = nullptr;
    std::unique_ptr<std::uint8_t[]> m_chunk;
    size_t m_chunkSize;
    size_t m_chunkFill = 0;
    size_t m_chunkPos = 0;
    std::uint64_t m_inputOffset = 0;
    bool m_inputEnd = false;
    std::uint64_t m_decompressed = 0;
    unsigned long m_crc;

    std::unique_ptr<std::uint8_t[]> m_staging;
    size_t m_flushAt = 0;
    size_t m_stagingFill = 0;
    std::int64_t m_written = 0; // output bytes produced (staged or written)
    bool m_streamInfo = false;

    Stop m_stop = Stop::None;
    std::string m_error;
};
