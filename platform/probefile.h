#pragma once

#include <QString>

#include <cstdint>

// A file made only to test a drive: created exclusively (an existing file or a link of that
// name is never opened, so nobody's data are truncated), read and written at offsets, with
// the system's file cache bypassed (O_DIRECT) where the file system allows it. Where it does
// not, dropCache() pushes the written data to the drive and out of the cache instead.
namespace platform {

class ProbeFile
{
public:
    enum class Access { Write, ReadWrite };

    ProbeFile() = default;
    ~ProbeFile();
    ProbeFile(const ProbeFile &) = delete;
    ProbeFile &operator=(const ProbeFile &) = delete;

    // False with error() set when the name exists already (as a file, folder or link) or
    // cannot be created. unbuffered asks for uncached transfers; their buffers, sizes and
    // offsets must then be multiples of kAlignment.
    bool create(const QString &path, Access access, bool unbuffered);
    bool isOpen() const { return m_fd >= 0; }
    // The cache is bypassed for this file.
    bool isUnbuffered() const { return m_direct; }

    // The whole range or false (a short transfer counts as failure).
    bool writeAt(std::int64_t offset, const void *data, std::int64_t size);
    bool readAt(std::int64_t offset, void *data, std::int64_t size);
    // For a cached file: writes the data to the drive and evicts them, and announces random
    // reads. Does nothing for an unbuffered one.
    bool dropCache();
    void close();

    int error() const { return m_error; }
    QString errorString() const;

    // Buffer address, transfer size and offset granularity that satisfies every device.
    static constexpr std::int64_t kAlignment = 4096;

private:
    int m_fd = -1;
    bool m_direct = false;
    int m_error = 0;
};

// Allocates size bytes aligned to ProbeFile::kAlignment; free with freeAligned. Null on failure.
void *allocateAligned(std::int64_t size);
void freeAligned(void *buffer);

} // namespace platform
