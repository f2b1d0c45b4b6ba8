/*
 * Works on the calling thread alone: its name goes through the pthread calls, and its priority is
 * a nice value read and set under the kernel's thread id.
 */
#include "platform/threads.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's name buffer has 16 bytes including the final null; pthread_setname_np refuses a
// longer name instead of cutting it.
constexpr std::size_t kMaxNameBytes = 15;

std::string cutAtCharacter(const std::string &name, std::size_t limit)
{
    if (name.size() <= limit)
        return name;
    // name[end] is the first byte dropped. With 14 ASCII letters and a two-byte character, byte 15
    // is a continuation byte, so end moves back to 14 and the whole character goes.
    std::size_t end = limit;
    // Step back over UTF-8 continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

bool setCurrentThreadName(const std::string &name)
{
    return pthread_setname_np(pthread_self(), cutAtCharacter(name, kMaxNameBytes).c_str()) == 0;
}

std::string currentThreadName()
{
    char name[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

int niceStepForPriority(int level)
{
    switch (level) {
    case 0: return 19;
    case 1: return 10;
    case 2: return 5;
    case 4: return -5;
    case 5: return -10;
    case 6: return -20;
    default: return 0;
    }
}

int currentThreadNice()
{
    // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? value : 0;
}

bool setCurrentThreadPriority(int level)
{
    const int step = niceStepForPriority(level);
    if (step == 0)
        return true;
    // On Linux the nice value belongs to the thread: PRIO_PROCESS with a thread id.
    const int target = std::clamp(currentThreadNice() + step, -20, 19);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), target) == 0;
}

} // namespace platform
