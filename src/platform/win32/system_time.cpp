// Millisecond clock, sleep and thread priority on Windows.
#include <windows.h>

#include <mmsystem.h>

#include "platform/system_time.h"

namespace quorvel {

// Gives the clock, sleep and priority of the calling thread from Windows; the millisecond count
// wraps to 0 after about 49.7 days, so compare times by unsigned difference.
uint32_t SystemTime::milliseconds() { return timeGetTime(); }

void SystemTime::sleep(uint32_t ms) { Sleep(ms); }

ThreadPriority SystemTime::currentThreadPriority() {
    const int priority = GetThreadPriority(GetCurrentThread());
    // Tested from the highest down: priority 2 (highest) reads as AboveNormal, and 0 or below as
    // Normal.
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return ThreadPriority::TimeCritical;
    if (priority >= THREAD_PRIORITY_ABOVE_NORMAL) return ThreadPriority::AboveNormal;
    return ThreadPriority::Normal;
}

void SystemTime::setCurrentThreadPriority(ThreadPriority priority) {
    int value = THREAD_PRIORITY_NORMAL;
    if (priority == ThreadPriority::AboveNormal) value = THREAD_PRIORITY_ABOVE_NORMAL;
    if (priority == ThreadPriority::TimeCritical) value = THREAD_PRIORITY_TIME_CRITICAL;
    SetThreadPriority(GetCurrentThread(), value);
}

} // namespace quorvel
