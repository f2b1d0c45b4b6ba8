#pragma once

#include <cstdint>

namespace xqj::zonext {

// A reader of one sample file lying anywhere inside a larger file, between a start offset and
// a length; every position it reports counts from the start offset. Scrambled files are
// unscrambled as they are read. One thread uses a reader at a time.
class IAudioFileReader
{
public:
    virtual ~IAudioFileReader() = default;

    // The file position is now start offset + offset.
    virtual bool seekBytes(std::int32_t offset) = 0;
    // The next read() begins at that frame.
    virtual bool seekFrame(std::int32_t frame) = 0;
    virtual bool isAtEnd() = 0;
    // File position − start offset.
    virtual std::int64_t position() = 0;
    // Reads up to frames interleaved little-endian frames (−1: to the end) into destination,
    // which must hold them; returns the number of whole frames delivered. Fewer than asked
    // means the data ended early or could not be read or decoded.
    virtual std::int64_t read(void *destination, std::int64_t frames) = 0;
    virtual std::int32_t formatTag() = 0;
    virtual std::int32_t channels() = 0;
    virtual std::int32_t sampleRate() = 0;
    virtual std::int32_t frameCount() = 0;
    virtual std::int32_t bytesPerSample() = 0;
    virtual std::int32_t loopStart() = 0;
    virtual std::int32_t loopEnd() = 0;
    virtual float levelFactor() = 0;
    // Offset of the first sample byte from the start offset; 0 when the format has none.
    virtual std::int64_t dataOffset() = 0;
};

} // namespace xqj::zonext
