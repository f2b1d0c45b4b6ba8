#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Toolkit {
class File;
}

// Decompresses the Zstandard skeleton in input (from its position) into output (at its
// position; blocks of zeros are skipped and read back as zeros), one input buffer of
// ZSTD_DStreamInSize() bytes at a time; cancel is tested before each. written is called with
// the bytes of every write. The stream must end with a complete frame and decompress to at
// most maximumSize bytes. False when cancelled. Throws std::runtime_error:
// "Could not read <name>", "<name> is not a valid Zstandard stream: ...",
// "<name> is cut short", "<name> decompresses to more than the installed size",
// "Could not write to disk".
bool decompressSkeleton(Toolkit::File &input, Toolkit::File &output, const std::string &name, std::int64_t maximumSize,
                        const std::atomic<bool> &cancel, const std::function<void(std::int64_t)> &written);
