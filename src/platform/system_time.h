#pragma once
#include <cstdint>

#include "voice/time_services.h"

namespace quorvel {

// The operating system's clock, sleep and priorities; stateless.
class SystemTime final : public TimeServices {
public:
    uint32_t milliseconds() override;
    void sleep(uint32_t ms) override;
    ThreadPriority currentThreadPriority() override;
    void setCurrentThreadPriority(ThreadPriority priority) override;
};

} // namespace quorvel
