#pragma once

#include <cstddef>

// A test array placed in its own mapping, followed by an inaccessible page: a read or write
// past the end faults at once. The start lies `offset` bytes past a 64-byte boundary, or,
// with endAtGuard, exactly `bytes` before the inaccessible page.
class GuardedBuffer
{
public:
    GuardedBuffer(std::size_t bytes, std::size_t offset, bool endAtGuard);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    void *data() const { return m_data; }
    std::size_t size() const { return m_bytes; }

private:
    void *m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    void *m_data = nullptr;
    std::size_t m_bytes = 0;
};
