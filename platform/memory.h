#pragma once

// The allocator's hold on memory the program has freed.
namespace platform {

// Keeps the allocator from holding on to what was freed: a few heaps shared by all threads
// (memory one thread frees then serves the others), and large blocks taken from and handed
// back to the system directly. Call at the start of main, before other threads run.
void keepFreedMemorySmall();

// Gives the memory the allocator holds free (in every heap) back to the system; for after a
// large piece of work whose memory is gone. May take a moment: not on the main thread.
void releaseFreeMemory();

} // namespace platform
