/*
 * Converts data between plain and stored form by swapping the halves of each byte and combining it
 * with a table built at compile time. generateTable() fills that table from splitMix64(), and both
 * directions pass their byte work to forEachRun(), which pairs each stretch of data with its
 * stretch of table. The table is constant, so calls share no changing state, and a block may be
 * handled in pieces if each piece gets its own file position.
 */
#include "base/scrambletable.h"

#include <algorithm>
#include <cstring>

namespace scramble {
namespace {

constexpr std::uint64_t splitMix64(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

constexpr std::array<std::uint8_t, kTableSize> generateTable()
{
    std::array<std::uint8_t, kTableSize> bytes{};
    std::uint64_t state = kScrambleSeed;
    for (std::size_t i = 0; i < kTableSize; i += 8) {
        // The shifts below pick the bytes by value, so the table does not depend on the
        // processor's byte order.
        const std::uint64_t word = splitMix64(state);
        for (std::size_t b = 0; b < 8; ++b)
            bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return bytes;
}

constexpr std::array<std::uint8_t, kTableSize> kTable = generateTable();

constexpr std::uint8_t swapHalves(std::uint8_t b)
{
    return static_cast<std::uint8_t>((b << 4) | (b >> 4));
}

// Eight bytes at a time: the halves of every byte of the word exchanged.
constexpr std::uint64_t swapHalves(std::uint64_t w)
{
    constexpr std::uint64_t low = 0x0f0f0f0f0f0f0f0full;
    return ((w & low) << 4) | ((w >> 4) & low);
}

inline std::uint64_t loadWord(const std::uint8_t *p)
{
    // memcpy permits unaligned addresses; byte order is irrelevant because data and table words
    // are loaded alike.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void storeWord(std::uint8_t *p, std::uint64_t w)
{
    std::memcpy(p, &w, sizeof w);
}

// Walks data in runs that do not cross the end of the table, so the inner loops need no
// index wrap.
template<typename Op>
void forEachRun(std::uint32_t position, std::uint8_t *data, std::size_t count, Op op)
{
    // Position 65,530 with 10 bytes gives a run of 6 at index 65,530, then one of 4 at index 0.
    std::size_t index = position % kTableSize;
    while (count > 0) {
        const std::size_t run = std::min(count, kTableSize - index);
        op(data, kTable.data() + index, run);
        data += run;
        count -= run;
        index = 0;
    }
}

} // namespace

const std::array<std::uint8_t, kTableSize> &table()
{
    return kTable;
}

void scramble(std::uint32_t position, std::uint8_t *data, std::size_t count)
{
    // Swap first, then combine: 0x3A with entry 0x0F becomes 0xA3, then 0xAC.
    forEachRun(position, data, count, [](std::uint8_t *d, const std::uint8_t *t, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8)
            storeWord(d + i, swapHalves(loadWord(d + i)) ^ loadWord(t + i));
        for (; i < n; ++i)
            d[i] = swapHalves(d[i]) ^ t[i];
    });
}

void descramble(std::uint32_t position, std::uint8_t *data, std::size_t count)
{
    // The steps run in reverse: 0xAC with entry 0x0F gives 0xA3, then 0x3A.
    forEachRun(position, data, count, [](std::uint8_t *d, const std::uint8_t *t, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8)
            storeWord(d + i, swapHalves(loadWord(d + i) ^ loadWord(t + i)));
        for (; i < n; ++i)
            d[i] = swapHalves(static_cast<std::uint8_t>(d[i] ^ t[i]));
    });
}

} // namespace scramble
