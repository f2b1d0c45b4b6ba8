#pragma once

// The allocator's hold on memory the program has freed.
namespace platform {

// A few heaps shared by all threads, so that memory one thread frees then serves the others.
// Call at the start of main, before other threads run.
void shareFewHeaps();
// How many: work that allocates much runs on no more threads than this at once, as further
// threads would only wait for a heap.
constexpr int SharedHeapCount = 2;

// From now on large blocks are taken from and handed back to the system directly, so that a
// large piece of work leaves no free memory behind in the heaps. Not at start: the window's
// first frame makes and frees many large blocks, each a mapping and its page faults then.
void mapLargeBlocksDirectly();

// Gives the memory the allocator holds free (in every heap) back to the system; for after a
// large piece of work whose memory is gone. May take a moment: not on the main thread.
void releaseFreeMemory();

} // namespace platform
