#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace Toolkit {

// A thin file handle that the sample readers share (through std::shared_ptr). It tracks the
// position itself; reads and writes go to that position and move it on.
class File
{
public:
    enum Flag : unsigned {
        Read = 0x1,
        Write = 0x2,
        CreateNew = 0x8,     // with Write: the file must not exist yet
        CreateAlways = 0x10, // with Write: created afresh; what held the name is removed first
        RandomAccess = 0x20, // caching hint for scattered reads
    };

    // Opens the file. Read access alone opens an existing file; Write opens it as it is
    // unless a create flag says otherwise. After the open the size is known; the position is
    // 0 for read-only access and the end of the file with write access. A failed open leaves
    // isOpen() false and lastError() set.
    File(const QString &path, unsigned flags);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    std::int64_t position() const { return m_position; }
    std::int64_t size() const { return m_size; }
    // The system error code of the last failed operation (0 when none failed).
    std::uint32_t lastError() const { return m_lastError; }
    // The system's message text for lastError().
    std::string errorText() const { return systemMessage(m_lastError); }
    static std::string systemMessage(std::uint32_t code);

    // Moves to an absolute offset (not below 0). False with lastError() set on failure.
    bool seek(std::int64_t offset);
    // Reads up to n bytes; fewer only at the end of the file or on an error (lastError()).
    std::int64_t read(void *buffer, std::int64_t n);
    // Writes n bytes; fewer only on an error such as a full disk (lastError()).
    std::int64_t write(const void *buffer, std::int64_t n);
    // Sets the file's size (cut, or extended with zero bytes); the position stays.
    bool resize(std::int64_t size);
    // Asks the system to start reading length bytes at offset into its cache (no effect on
    // the position); a hint only.
    void prefetch(std::int64_t offset, std::int64_t length);
    // Closes the handle; false when the system reports a late write error (network file
    // systems may report one only here).
    bool close();

private:
    int m_fd = -1;
    std::int64_t m_position = 0;
    std::int64_t m_size = 0;
    std::uint32_t m_lastError = 0;
};

} // namespace Toolkit
