// Millisecond clock, sleep and thread priority on Linux.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/system_time.h"

namespace quorvel {

namespace {

// Niceness stands in for the Windows priority classes. Raising it needs a
// privilege most users lack, so priority is best effort.
constexpr int kNiceAboveNormal = -2;
constexpr int kNiceTimeCritical = -15;

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

} // namespace

uint32_t SystemTime::milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SystemTime::sleep(uint32_t ms) {
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

ThreadPriority SystemTime::currentThreadPriority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()));
    if (errno != 0 || nice > kNiceAboveNormal) return ThreadPriority::Normal;
    return nice > kNiceTimeCritical ? ThreadPriority::AboveNormal : ThreadPriority::TimeCritical;
}

void SystemTime::setCurrentThreadPriority(ThreadPriority priority) {
    int nice = 0;
    if (priority == ThreadPriority::AboveNormal) nice = kNiceAboveNormal;
    if (priority == ThreadPriority::TimeCritical) nice = kNiceTimeCritical;
    setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), nice);
}

} // namespace quorvel
