#pragma once
#include <cstdint>

namespace quorvel {

enum class ThreadPriority { Normal, AboveNormal, TimeCritical };

// The millisecond clock, sleep and the calling thread's priority, as the Mixer
// and the clocks use them (timeGetTime, Sleep, Get/SetThreadPriority). The
// operating system's version lives on the host side.
class TimeServices {
public:
    virtual ~TimeServices() = default;
    // Wraps around like timeGetTime; callers subtract in unsigned arithmetic.
    virtual uint32_t milliseconds() = 0;
    virtual void sleep(uint32_t ms) = 0;
    virtual ThreadPriority currentThreadPriority() = 0;
    virtual void setCurrentThreadPriority(ThreadPriority priority) = 0;
};

} // namespace quorvel
