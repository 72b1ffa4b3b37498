#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "output/output_control.h"
#include "plugin/global_lock.h"

namespace quorvel {
namespace {

class GlobalLock : public testing::Test {
protected:
    void SetUp() override { createGlobalLock(); }
    void TearDown() override { deleteGlobalLock(); }
};

TEST_F(GlobalLock, TheHoldingThreadMayTakeItAgain) {
    enterGlobalLock();
    enterGlobalLock();
    leaveGlobalLock();
    leaveGlobalLock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        enterGlobalLock();
        taken = true;
        leaveGlobalLock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(GlobalLock, KeepsOtherThreadsOutWhileHeld) {
    std::atomic<bool> inside{false};
    enterGlobalLock();
    std::thread other([&] {
        enterGlobalLock();
        inside = true;
        leaveGlobalLock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(inside);
    leaveGlobalLock();
    other.join();
    EXPECT_TRUE(inside);
}

TEST_F(GlobalLock, SerialisesUpdates) {
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            GlobalLockScope lock;
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST_F(GlobalLock, LockWantedIsOneFlagClearedByWhoeverLeaves) {
    EXPECT_FALSE(lockWanted());
    enterGlobalLock();
    EXPECT_TRUE(lockWanted());
    std::atomic<bool> waiting{false};
    std::thread other([&] {
        waiting = true;
        enterGlobalLock();
        leaveGlobalLock();
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(lockWanted());
    leaveGlobalLock();
    other.join();
    EXPECT_FALSE(lockWanted());
}

// The clocks reach the lock through its port. The timer clock writes
// lockWanted itself (clear as it starts, set around its tick), and those
// writes must land on the flag that enter and leave keep and it reads.
TEST_F(GlobalLock, ThePortTheClocksUseKeepsTheSameOneFlag) {
    GlobalLockPort& port = globalLockPort();
    port.setWanted(true);
    EXPECT_TRUE(lockWanted());
    port.setWanted(false);
    EXPECT_FALSE(lockWanted());
    port.enter();
    EXPECT_TRUE(port.wanted());
    port.setWanted(false);   // the timer clock started inside a restart that holds the lock
    EXPECT_FALSE(lockWanted());
    port.leave();
    EXPECT_FALSE(port.wanted());
}

TEST(GlobalLockAbsent, EnterAndLeaveDoNothingBeforeCreateAndAfterDelete) {
    enterGlobalLock();
    EXPECT_TRUE(lockWanted());
    leaveGlobalLock();
    EXPECT_FALSE(lockWanted());
    createGlobalLock();
    createGlobalLock();   // a second create keeps the first lock
    deleteGlobalLock();
    deleteGlobalLock();
    GlobalLockScope scope;
}

} // namespace
} // namespace quorvel
