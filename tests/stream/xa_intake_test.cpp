#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "stream/xa_intake.h"
#include "stream_fixtures.h"

namespace quorvel {
namespace {

using test::drain;
using test::FakeLock;
using test::StreamFrame;
using test::makeXaBlock;
using test::take;

TEST(XaIntake, FullSectorCountBecomesFramesInTheHostsBlock) {
    struct Case {
        int32_t stereo, count, stored;
    };
    const Case cases[] = {
        {1, 8064, 2016},
        {0, 8064, 4032},
        {1, 4032, 4032},    // only the exact value is rewritten
        {-1, 8064, 8064},   // no audio: nothing to divide by
        {2, 8064, 8064},
        {-2, 8064, 8064},
    };
    for (const Case& c : cases) {
        auto block = makeXaBlock(37800, c.stereo, c.count);
        StreamBuffer stream;
        FakeLock lock;
        int32_t wait = 0;
        playXaBlock(stream, *block, wait, lock);
        EXPECT_EQ(block->sampleCount, c.stored) << "stereo " << c.stereo << " count " << c.count;
    }
}

TEST(XaIntake, FullStereoSectorReachesTheRingAsTheWorkedBlock) {
    auto block = makeXaBlock(37800, 1, 8064, 1000, -1000);
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 1;
    playXaBlock(stream, *block, wait, lock);
    EXPECT_EQ(stream.size(), 9408);
    EXPECT_EQ(stream.writeIndex(), 4998);
    EXPECT_EQ(lock.leaves, 0);
    EXPECT_TRUE(lock.held);
    const std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 2499u);
    EXPECT_EQ(frames[147], StreamFrame(0, 0));
    EXPECT_EQ(frames[148], StreamFrame(857, -857));
    EXPECT_EQ(frames[149], StreamFrame(1000, -1000));
}

// Each case: what the intake makes of the block, as the ring size it leaves
// (0: refused, nothing allocated) and the write index.
TEST(XaIntake, BadBlocksAreRefusedOrClippedWithinTheArray) {
    struct Case {
        const char* what;
        int32_t rate, stereo, count;
        int32_t size, writeIndex;
    };
    const Case cases[] = {
        {"rate 0", 0, 1, 2016, 0, 0},
        {"negative rate", -37800, 1, 2016, 0, 0},
        {"lowest rate", INT_MIN, 1, 2016, 0, 0},
        {"stereo -1", 37800, -1, 2016, 0, 0},
        {"stereo 2", 37800, 2, 2016, 0, 0},
        {"stereo -2", 37800, -2, 2016, 0, 0},
        {"stereo INT_MAX", 37800, INT_MAX, 2016, 0, 0},
        {"count 0", 37800, 1, 0, 0, 0},
        {"negative count", 37800, 1, -1, 0, 0},
        {"count INT_MIN", 37800, 0, INT_MIN, 0, 0},
        {"fewer than 147 values", 37800, 0, 50, 0, 0},
        {"rate too high for 147 values", 100000000, 1, 2016, 0, 0},
        {"rate too low for the ring", 1, 0, 4032, 0, 0},
        {"rate INT_MAX", INT_MAX, 1, 8192, 0, 0},
        // 16,384 values at most: a count past the array plays what it holds.
        {"mono count past the array", 37800, 0, 16385, 2 * 38229, 294 + 38230},
        {"stereo count INT_MAX", 37800, 1, INT_MAX, 2 * 19114, 294 + 19116},
        {"full array", 44100, 1, 8192, 32768, 294 + 16384},
    };
    for (const Case& c : cases) {
        auto block = makeXaBlock(c.rate, c.stereo, c.count, 1111, -1111);
        StreamBuffer stream;
        FakeLock lock;
        int32_t wait = 1;
        playXaBlock(stream, *block, wait, lock);
        EXPECT_EQ(stream.size(), c.size) << c.what;
        EXPECT_EQ(stream.writeIndex(), c.writeIndex) << c.what;
        EXPECT_TRUE(lock.held) << c.what;
    }
}

TEST(XaIntake, RestoredBlockWithoutSamplesChangesNothing) {
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 0;
    auto playing = makeXaBlock(37800, 1, 2016, 500, 500);
    playXaBlock(stream, *playing, wait, lock);
    take(stream, 10);
    const int32_t readIndex = stream.readIndex();
    const std::vector<int16_t> ring(stream.ring(), stream.ring() + stream.size());

    auto restored = makeXaBlock(0, 0, 0);
    playXaBlock(stream, *restored, wait, lock);
    EXPECT_EQ(stream.writeIndex(), 4998);
    EXPECT_EQ(stream.readIndex(), readIndex);
    EXPECT_EQ(std::vector<int16_t>(stream.ring(), stream.ring() + stream.size()), ring);
}

class XaWait : public ::testing::Test {
protected:
    void SetUp() override {
        first = makeXaBlock(37800, 1, 2016, 1000, -1000);
        second = makeXaBlock(37800, 1, 2016, 2000, -2000);
        playXaBlock(stream, *first, wait, lock);  // 2499 of 4704 frames queued
    }

    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 1;
    std::unique_ptr<XaBlock> first;
    std::unique_ptr<XaBlock> second;
};

TEST_F(XaWait, ReleasesTheLockUntilTheMixerHasMadeRoom) {
    int taken = 0;
    lock.whileReleased = [&] {
        // The Mixer runs only while the intake has let go of the lock.
        take(stream, 10);
        taken += 10;
    };
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, 15);
    EXPECT_EQ(taken, 150);  // 147 frames free half the ring
    EXPECT_TRUE(lock.held);
    EXPECT_EQ(stream.fade(), 0);
    EXPECT_EQ(stream.writeIndex(), (4998 + 4704) % 9408);
}

TEST_F(XaWait, WithTheWaitOffAFullRingTakesTheBlockAtOnce) {
    wait = 0;
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, 0);
    EXPECT_GT(stream.fade(), 0);  // joined to the queued audio by the overrun fade
}

TEST_F(XaWait, SettingChangedDuringTheWaitIsSeenAtTheNextPoll) {
    lock.whileReleased = [&] { wait = 0; };
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, 1);
}

TEST_F(XaWait, GivesUpWhenNothingDrainsAndThenStopsWaiting) {
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, static_cast<int>(DrainWatch::kStallMs));
    EXPECT_TRUE(lock.held);
    EXPECT_GT(stream.fade(), 0);  // written as if the wait were off

    // Still nothing drained: the next block does not wait at all.
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, static_cast<int>(DrainWatch::kStallMs));

    // Once the Mixer takes a frame again, waiting is worth it again.
    take(stream, 1);
    lock.whileReleased = [&] { take(stream, 1); };
    playXaBlock(stream, *second, wait, lock);
    EXPECT_GT(lock.leaves, static_cast<int>(DrainWatch::kStallMs));
}

TEST_F(XaWait, SlowDrainKeepsTheWaitAlive) {
    // Two frames every 50 ms is slow but not stalled: the wait must not give up.
    int polls = 0;
    lock.whileReleased = [&] {
        if (++polls % 50 == 0) take(stream, 2);
    };
    playXaBlock(stream, *second, wait, lock);
    EXPECT_EQ(lock.leaves, 74 * 50);
    EXPECT_EQ(stream.fade(), 0);
}

} // namespace
} // namespace quorvel
