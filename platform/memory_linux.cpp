/*
 * Each function passes one setting or request to glibc's malloc, for the whole process.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void shareFewHeaps()
{
    mallopt(M_ARENA_MAX, SharedHeapCount);
}

void mapLargeBlocksDirectly()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void releaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace platform
