#include "packages/samplescrambling.h"

#include <cstring>

namespace xqj::zonext {

namespace {

constexpr std::uint16_t kMultiplier = 0x9E37;
constexpr std::uint16_t kAddend = 0x7F4A;

inline std::uint8_t keyByte(std::uint64_t position)
{
    const std::uint16_t key = scrambleKey(position >> 1);
    return std::uint8_t((position & 1) ? key >> 8 : key);
}

using Words = std::uint16_t __attribute__((vector_size(16)));

} // namespace

std::uint16_t scrambleKey(std::uint64_t wordIndex)
{
    return std::uint16_t(std::uint16_t(wordIndex) * kMultiplier + kAddend);
}

void scrambleSampleBytes(std::uint64_t position, void *buffer, std::uint64_t length)
{
    auto *bytes = static_cast<std::uint8_t *>(buffer);
    // Byte-wise up to a position that starts a group of eight words.
    while (length > 0 && (position & 15) != 0) {
        *bytes++ ^= keyByte(position++);
        --length;
    }
    if (length >= 16) {
        // Keys of the eight words of a group step by the multiplier; the next group's keys are
        // those plus eight steps (all in 16-bit arithmetic).
        const std::uint16_t first = scrambleKey(position >> 1);
        Words keys;
        for (int j = 0; j < 8; ++j)
            keys[j] = std::uint16_t(first + j * kMultiplier);
        Words step;
        for (int j = 0; j < 8; ++j)
            step[j] = std::uint16_t(8 * kMultiplier);
        // Words are little-endian in the file.
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        for (; length >= 16; length -= 16, bytes += 16, position += 16) {
            Words data;
            std::memcpy(&data, bytes, 16);
            data ^= keys;
            std::memcpy(bytes, &data, 16);
            keys += step;
        }
    }
    while (length > 0) {
        *bytes++ ^= keyByte(position++);
        --length;
    }
}

} // namespace xqj::zonext
