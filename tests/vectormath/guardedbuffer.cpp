/*
 * Maps whole pages plus one inaccessible page, places the array by counting back from that page,
 * and unmaps everything in the destructor.
 */
#include "guardedbuffer.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

GuardedBuffer::GuardedBuffer(std::size_t bytes, std::size_t offset, bool endAtGuard)
    : m_bytes(bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // The spare 128 bytes cover the offset and up to 63 bytes of rounding down, so an offset below
    // 64 keeps the start inside the mapping.
    const std::size_t dataPages = (bytes + 128 + page - 1) / page;
    m_mappingSize = (dataPages + 1) * page;
    m_mapping = mmap(nullptr, m_mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto *guard = static_cast<unsigned char *>(m_mapping) + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(m_mapping, m_mappingSize);
        throw std::bad_alloc();
    }
    const auto end = reinterpret_cast<std::uintptr_t>(guard);
    std::uintptr_t start = end - bytes;
    if (!endAtGuard)
        start = ((end - bytes - offset) & ~std::uintptr_t(63)) + offset;
    m_data = reinterpret_cast<void *>(start);
}

GuardedBuffer::~GuardedBuffer()
{
    munmap(m_mapping, m_mappingSize);
}
