// The multimedia timer the clocks run on: any number of periodic events at
// once, each with its own callback object, each killed alone, none outliving
// the timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/multimedia_timer.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

struct Ticks {
    std::atomic<int> count{0};
    static void add(void* ticks) { ++static_cast<Ticks*>(ticks)->count; }
    // Waits, within reason, until `more` ticks beyond now have come.
    bool advancesBy(int more) {
        const int target = count + more;
        for (int i = 0; i < 3000 && count < target; ++i) std::this_thread::sleep_for(1ms);
        return count >= target;
    }
};

TEST(SystemTimer, EventsTickSideBySideAndEndOneByOne) {
    Ticks first, second;
    {
        SystemTimer timer;
        const uint32_t a = timer.setPeriodicEvent(2, 0, &Ticks::add, &first);
        const uint32_t b = timer.setPeriodicEvent(2, 0, &Ticks::add, &second);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        EXPECT_NE(a, b);
        EXPECT_TRUE(first.advancesBy(3));
        EXPECT_TRUE(second.advancesBy(3));

        timer.killEvent(a);
        const int firstAtKill = first.count;
        EXPECT_TRUE(second.advancesBy(3));
        EXPECT_EQ(first.count, firstAtKill);
    }
    const int secondAtEnd = second.count;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(second.count, secondAtEnd);
}

} // namespace
} // namespace quorvel
