#pragma once

#include <string>

// Naming and prioritising the calling thread.
namespace platform {

// Names the calling thread for debuggers and tools (ps, top, gdb). The kernel keeps at most
// 15 bytes: longer names are cut there (at a UTF-8 character boundary). False when the name
// could not be set.
bool setCurrentThreadName(const std::string &name);
// The calling thread's name as the kernel keeps it; empty when it cannot be read.
std::string currentThreadName();

// Thread priority levels: 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above normal,
// 5 highest, 6 time critical; any other value counts as normal. A level moves the calling
// thread's nice value by a fixed step from the one it started with (idle +19, lowest +10,
// below normal +5, above normal -5, highest -10, time critical -20, clamped to -20..19).
// Real-time scheduling classes are never used. Raising the priority needs the right to do so;
// without it the thread keeps its nice value and the call answers false.
bool setCurrentThreadPriority(int level);
// The step a level stands for (0 for normal and unknown levels).
int niceStepForPriority(int level);
// The calling thread's nice value.
int currentThreadNice();

} // namespace platform
