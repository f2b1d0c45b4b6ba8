#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void keepFreedMemorySmall()
{
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void releaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace platform
