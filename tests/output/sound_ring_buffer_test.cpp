/*
 * Checks the frame arithmetic of the play loop on small rings with a fake clock. A writer locks a
 * region that may run past the loop's end and commits it, which brings the overhang to the start;
 * a reader consumes contiguous runs that move the read cursor. The position comes from elapsed
 * time until clockFromTime is cleared, and from the read cursor after that. The last test covers
 * the step from a size setting to a frame count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "output/play_buffer_size.h"
#include "output/sound_ring_buffer.h"
#include "support/fake_time.h"
#include "voice/sound_device.h"

namespace quorvel {
namespace {

using test::FakeTime;

// Each frame carries its own index plus first, so a check can tell where a frame came from.
void fill(Frame* frames, uint32_t count, int16_t first) {
    for (uint32_t i = 0; i < count; ++i) frames[i] = Frame{int16_t(first + i), int16_t(-(first + i))};
}

TEST(SoundRingBuffer, NewRingStartsAnEighthInWithSilenceInTheLoop) {
    FakeTime time;
    SoundRingBuffer ring(1024, time);
    EXPECT_EQ(ring.position(), 0u);   // wall clock, just built
    // Switches the position from elapsed time to the read cursor, which starts at 1024 / 8 = 128.
    ring.clockFromTime = false;
    EXPECT_EQ(ring.position(), 128u);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(ring.frames()[i].left, 0) << i;
}

TEST(SoundRingBuffer, WallClockPositionRunsAtTheOutputRateAndWraps) {
    FakeTime time;
    SoundRingBuffer ring(16384, time);
    time.now += 10;
    EXPECT_EQ(ring.position(), 441u);
    time.now += 990;
    // 1000 ms in all since the ring was built: 44100 frames less two loops of 16384 leave 11332.
    EXPECT_EQ(ring.position(), 44100u % 16384u);
}

TEST(SoundRingBuffer, WallClockPositionSurvivesTheMillisecondClockWrapping) {
    FakeTime time;
    time.now = 0xFFFFFFF0u;
    SoundRingBuffer ring(16384, time);
    // The clock now reads 0x10, yet the unsigned difference from the start is still 32 ms, or 1411
    // whole frames.
    time.now += 0x20;   // wraps past zero
    EXPECT_EQ(ring.position(), 32u * 441u / 10u);
}

struct CommitCase {
    const char* name;
    // The spill is the part of start + count beyond the 256-frame loop, or 0 if the region ends
    // inside it: 200 + 100 - 256 = 44.
    uint32_t start, count, spill;
};

// What listings and ctest show for a case instead of its bytes.
void PrintTo(const CommitCase& c, std::ostream* out) {
    *out << "start " << c.start << ", count " << c.count << ", spill " << c.spill;
}

class SoundRingBufferCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(SoundRingBufferCommit, OnlyTheFramesBeyondTheLoopLandAtItsStart) {
    const CommitCase c = GetParam();
    FakeTime time;
    SoundRingBuffer ring(256, time);
    fill(ring.frames(), 256, 5000);   // old contents of the loop
    Frame* region = ring.lockRegion(c.start, c.count);
    ASSERT_EQ(region, ring.frames() + c.start);
    fill(region, c.count, 1);
    ring.commit();
    // For start 200, count 100 and spill 44, the region's frames 56 to 99 hold 57 to 100 and must
    // land at 0 to 43.
    for (uint32_t i = 0; i < c.spill; ++i) EXPECT_EQ(ring.frames()[i].left, int16_t(1 + c.count - c.spill + i)) << i;
    // Where the spill reaches start, the next frame belongs to the region itself and no longer
    // holds old contents, as with start 255 and spill 255.
    if (c.spill < c.start) {
        EXPECT_EQ(ring.frames()[c.spill].left, int16_t(5000 + c.spill)) << "past the spill";
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, SoundRingBufferCommit,
                         ::testing::Values(CommitCase{"InsideTheLoop", 10, 100, 0},
                                           CommitCase{"EndingAtTheLoopEnd", 156, 100, 0},
                                           CommitCase{"WrappingBy44", 200, 100, 44},
                                           CommitCase{"WholeLoopFromItsLastFrame", 255, 256, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundRingBuffer, ConsumeAcrossTheEndIsContiguousAndLeavesTheCursorAtTheCrossing) {
    FakeTime time;
    SoundRingBuffer ring(256, time);   // readCursor 32
    fill(ring.frames(), 256, 0);
    ring.consume(200);                 // readCursor 232
    ASSERT_EQ(ring.readCursor(), 232u);
    // The run passes the end at its 25th frame, which must be frame 0 of the loop although the
    // pointer just runs on. The cursor ends at 232 + 40 - 256 = 16.
    const Frame* run = ring.consume(40);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(run[i].left, int16_t((232 + i) % 256)) << i;
    EXPECT_EQ(ring.readCursor(), 16u);
}

TEST(SoundRingBuffer, ConsumeEndingExactlyAtTheLoopEndWrapsTheCursorToZero) {
    FakeTime time;
    SoundRingBuffer ring(256, time);
    // 32 + 224 is exactly 256, which must be stored as 0 to keep the cursor inside the loop.
    ring.consume(256 - 32);
    EXPECT_EQ(ring.readCursor(), 0u);
}

// Past DirectSound's largest buffer the size is capped: 16,777,216 KiB would
// wrap the frame count to 0 and 8,388,608 KiB make it negative as an int32.
TEST(PlayBufferFrames, SizeInKiBTimes256WithASaneBufferForNoSizeOrAnAbsurdOne) {
    // The cap is 262143 * 256 = 67108608 frames, so 262143 is the last size that counts in full;
    // zero and negative sizes get the 16384 frames of 64 KiB.
    const std::pair<int32_t, uint32_t> cases[] = {
        {1, 256},           {64, 16384},        {999, 255744},      {1000, 256000},   {0, 16384},
        {-1, 16384},        {INT32_MIN, 16384}, {262143, 67108608}, {262144, 67108608},
        {8388608, 67108608}, {16777216, 67108608}, {INT32_MAX, 67108608}};
    for (auto [kib, frames] : cases) EXPECT_EQ(playBufferFrames(kib), frames) << kib;
}

} // namespace
} // namespace quorvel
