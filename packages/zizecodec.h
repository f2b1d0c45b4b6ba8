#pragma once

#include <cstdint>

// The block codec of ZIZE sample files: one block of interleaved 32-bit samples as a
// compressed payload. The payload is a bit stream read least-significant bit first: a channel
// mode (independent, identical pair, mid/side pair), then per coded channel a fixed
// polynomial predictor of order −1 to 6, a count of removed low zero bits and Rice-coded
// residuals, padded with 1-bits to a whole number of 16-bit words.
namespace xqj::zonext::zize {

// Results of decompress_audio_block besides 0 (success).
enum DecodeError : int {
    PayloadTooShort = 1,  // the fields needed bits beyond the last payload byte
    InvalidPayload = 2,   // a shift of 32 or more, a stereo mode on a block without two channels
    InvalidArguments = 3, // a negative frame count, fewer than one channel, a missing buffer
};

// Channel modes in the first two bits of a payload.
enum ChannelMode : int { Independent = 0, IdenticalPair = 1, MidSide = 2, IndependentPair = 3 };

// Bits of detect_cpu_features().
enum CpuFeature : std::uint32_t {
    CpuSSE2 = 1u << 0,
    CpuSSE3 = 1u << 1,
    CpuSSSE3 = 1u << 2,
    CpuSSE41 = 1u << 3,
    CpuSSE42 = 1u << 4,
    CpuAVX = 1u << 5,
    CpuAVX2 = 1u << 6,
    CpuAVX512F = 1u << 7,
    CpuPOPCNT = 1u << 16,
    CpuLZCNT = 1u << 17,
    CpuBMI1 = 1u << 18,
    CpuBMI2 = 1u << 19,
    CpuF16C = 1u << 20,
    CpuFMA = 1u << 21,
};

// Decodes one payload into frameCount × channels interleaved values (value of channel c in
// frame i at i × channels + c). Returns 0, or a DecodeError; after an error the values are
// incomplete. Never reads outside the payload bytes nor writes outside the values area, and
// its work is bounded by the payload length and frameCount × channels, whatever the bytes.
int decompress_audio_block(std::int32_t *values, int frameCount, int channels, const std::uint8_t *payload,
                           int payloadBytes);

// Encodes frameCount interleaved frames. stereoMode 2 allows mid/side coding of two-channel
// blocks; any other value codes differing channels independently. Returns the number of
// payload bytes written (always even), or −1 when they would not fit in outCapacity bytes (or
// the arguments are invalid). values is used as work space and is changed.
int compress_audio_block(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                         int outCapacity);

// Picks the decoder and encoder variants for this processor. Runs at start-up; a call before
// it picks them on first use.
void select_audio_block_codecs();

// The processor's features (CpuFeature bits).
std::uint32_t detect_cpu_features();

} // namespace xqj::zonext::zize
