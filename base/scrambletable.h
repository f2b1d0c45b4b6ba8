#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The one fixed 65,536-byte scramble table of the players' data: ZO volume headers and the
// stored files of ZO packages. A byte at file position P is stored with its two 4-bit halves
// exchanged and then combined by exclusive-or with entry P modulo 65,536.
//
// The table is generated at compile time by SplitMix64 seeded with kScrambleSeed: each
// output word gives eight entries, least significant byte first. The generator and the
// seed are part of the file format: changing either makes every scrambled file unreadable.
namespace scramble {

inline constexpr std::size_t kTableSize = 65536;
inline constexpr std::uint64_t kScrambleSeed = 0x4f7276616e65ull; // "Orvane"

// The table itself.
const std::array<std::uint8_t, kTableSize> &table();

// Scrambles count bytes in place; position is the file offset of data[0] (only its value
// modulo 65,536 matters).
void scramble(std::uint32_t position, std::uint8_t *data, std::size_t count);

// The inverse of scramble().
void descramble(std::uint32_t position, std::uint8_t *data, std::size_t count);

} // namespace scramble
