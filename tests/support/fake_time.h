#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "voice/time_services.h"

namespace quorvel::test {

// A millisecond clock that moves only when the test moves it: a sleep is
// recorded, not waited out, so a test sees exactly what the code under test
// asked for. Priority sets are recorded too. Any thread may use it.
class FakeTime final : public TimeServices {
public:
    uint32_t milliseconds() override { return now.load(); }
    void sleep(uint32_t ms) override {
        std::lock_guard<std::mutex> guard(mutex_);
        sleeps_.push_back(ms);
    }
    ThreadPriority currentThreadPriority() override { return priority.load(); }
    void setCurrentThreadPriority(ThreadPriority p) override {
        std::lock_guard<std::mutex> guard(mutex_);
        prioritySets_.push_back(p);
        priority = p;
    }

    std::vector<uint32_t> sleeps() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return sleeps_;
    }
    std::vector<ThreadPriority> prioritySets() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return prioritySets_;
    }

    std::atomic<uint32_t> now{0};
    std::atomic<ThreadPriority> priority{ThreadPriority::Normal};

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> sleeps_;
    std::vector<ThreadPriority> prioritySets_;
};

} // namespace quorvel::test
