#pragma once

// The byte region of one sample file inside a shared file (private to the sample readers).

#include "packages/samplescrambling.h"
#include "packages/toolkitfile.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace xqj::zonext {

struct SampleRegion
{
    std::shared_ptr<Toolkit::File> file;
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool scrambled = false;

    std::int64_t end() const { return start + length; }
    std::int64_t position() const { return file->position() - start; }
    std::int64_t remaining() const { return std::max<std::int64_t>(0, end() - file->position()); }
    bool atEnd() const { return file->position() >= end(); }
    bool seek(std::int64_t offset) const { return offset >= 0 && offset <= length && file->seek(start + offset); }

    // Reads up to n bytes, never past the region's end, unscrambled.
    std::int64_t read(void *buffer, std::int64_t n) const
    {
        const std::int64_t at = position();
        const std::int64_t got = file->read(buffer, std::min(n, remaining()));
        if (scrambled && got > 0)
            scrambleSampleBytes(std::uint64_t(at), buffer, std::uint64_t(got));
        return got;
    }
};

} // namespace xqj::zonext
