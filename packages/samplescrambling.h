#pragma once

#include <cstdint>

namespace xqj::zonext {

// Position scrambling of sample files: the 16-bit little-endian word at byte positions 2i and
// 2i+1 (counted from the sample file's start) is XOR-ed with the key of word index i, an
// affine function of i in 16-bit arithmetic. The key of one word, for references and tests.
std::uint16_t scrambleKey(std::uint64_t wordIndex);

// Applies the scrambling to length bytes in place; position is the offset of buffer[0] from
// the sample file's start. Its own inverse.
void scrambleSampleBytes(std::uint64_t position, void *buffer, std::uint64_t length);

} // namespace xqj::zonext
