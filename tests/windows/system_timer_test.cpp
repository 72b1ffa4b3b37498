// The multimedia timer itself: several periodic events at once, each calling
// its own callback with its own object, each killed alone, and none left
// running once the timer is gone.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "check.h"
#include "platform/multimedia_timer.h"

using namespace qvtest;

namespace {

constexpr DWORD kPatienceMs = 3000;

void countTick(void* counter) { ++*static_cast<std::atomic<int>*>(counter); }

bool reaches(const std::atomic<int>& counter, int target) {
    const DWORD start = GetTickCount();
    while (counter.load() < target && GetTickCount() - start < kPatienceMs) Sleep(1);
    return counter.load() >= target;
}

} // namespace

QV_CASE(TimerEventsRunSideBySideAndEndOneByOne) {
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    {
        quorvel::SystemTimer timer;
        const uint32_t a = timer.setPeriodicEvent(10, 0, countTick, &first);
        const uint32_t b = timer.setPeriodicEvent(10, 0, countTick, &second);
        QV_CHECK(a != 0 && b != 0 && a != b);
        QV_CHECK(reaches(first, 3));
        QV_CHECK(reaches(second, 3));

        timer.killEvent(a);
        const int firstAtKill = first.load();
        QV_CHECK(reaches(second, second.load() + 3));
        QV_CHECK_EQ(first.load(), firstAtKill);
    }   // the timer goes with event b still running
    const int secondAtEnd = second.load();
    Sleep(50);
    QV_CHECK_EQ(second.load(), secondAtEnd);
}
