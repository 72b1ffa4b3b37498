// Mixer::advance and Mixer::tick: cycles into frames, staging, device writes,
// the three pacings and the wait for the host after an interrupt.
#include <gtest/gtest.h>

#include <string>

#include "core/registers.h"
#include "mixer_fixture.h"

namespace quorvel::test {
namespace {

using namespace reg;

// Drives a real Mixer through MixerRig, whose fake clock, chip and device let each test choose the
// time and the play position and read back the regions locked. advance takes cycles or a sample
// request, turns them into mixed frames, stages these in pendingFrames and writes them to the
// device once enough have gathered and there is room. tick reaches the same path from the clock.
// Tests start the rig before placing the play position, because that position is reckoned from
// writeCursor.
constexpr int32_t kCyclesPerFrame = 768;
constexpr uint32_t kHalf = 8192;   // of the 16,384-frame rig buffer

// File-wide because the mixer is handed a plain function with nowhere to keep a count; a test that
// reads it sets it to 0 first.
int callbacks = 0;
void countCallback() { ++callbacks; }

// The position that leaves `room` frames between the write cursor and it.
uint32_t positionForRoom(const MixerRig& rig, int32_t room) {
    // Room runs forward from the cursor to the play position, so 16,384 - room frames are still
    // queued. writeCursor + room must not be negative: the remainder would be too, and the cast
    // would make it a huge position.
    return static_cast<uint32_t>((rig.mixer.writeCursor + room) % 16384);
}

TEST(MixerAdvance, NothingHappensBeforeStart) {
    MixerRig rig;
    rig.mixer.advance(7680, 0);
    rig.mixer.tick();
    // Cycles that arrive before start are dropped, not saved up: 7,680 would have made ten frames.
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 0);
}

TEST(MixerAdvance, SevenHundredSixtyEightCyclesMakeOneFrameAndFewerWait) {
    MixerRig rig;
    rig.start();
    rig.mixer.advance(767, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 0);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 767);
    rig.mixer.advance(1, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 1);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
    // The counter moves when a frame is mixed, even though that frame is still staged and has not
    // reached the device.
    EXPECT_EQ(rig.chip.spu->sampleCounter, 1);
}

TEST(MixerAdvance, OneRequestedSampleTakesItsCyclesEvenIntoDebt) {
    MixerRig rig;
    rig.start();
    // A request is met at once, without cycles to pay for it, so the accumulator goes negative and
    // the next 768 cycles yield no frame. The host's total of cycles and frames thus stays in
    // step.
    rig.mixer.advance(0, 1);
    EXPECT_EQ(rig.mixer.pendingFrames, 1);
    EXPECT_EQ(rig.mixer.cycleAccumulator, -768);
    rig.mixer.advance(768, 0);   // pays the debt back
    EXPECT_EQ(rig.mixer.pendingFrames, 1);
    rig.mixer.advance(768, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 2);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
}

TEST(MixerAdvance, FramesStageBelowAChunkAndThenGoToTheDeviceTogether) {
    MixerRig rig;
    rig.start();
    // Half a buffer is the level the pacing aims for, so it leaves the cursor alone and the
    // offsets below depend on staging alone.
    rig.device.position = positionForRoom(rig, kHalf);   // exactly half a buffer queued
    rig.mixer.advance(100 * kCyclesPerFrame, 0);
    rig.mixer.advance(100 * kCyclesPerFrame, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 200);
    EXPECT_TRUE(rig.device.locks.empty());
    // 200 staged frames were below the chunk and 300 reach it; all 300 then go out in one lock
    // with one signal, not as a chunk and a remainder.
    rig.mixer.advance(100 * kCyclesPerFrame, 0);
    ASSERT_EQ(rig.device.locks.size(), 1u);
    EXPECT_EQ(rig.device.locks[0].start, kHalf);
    EXPECT_EQ(rig.device.locks[0].count, 300u);
    EXPECT_EQ(rig.device.signals, 1);
    EXPECT_EQ(rig.mixer.pendingFrames, 0);
    EXPECT_EQ(rig.mixer.writeCursor, static_cast<int32_t>(kHalf + 300));
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
}

TEST(MixerAdvance, ASmallBufferIsWrittenEveryQuarter) {
    MixerRig rig(256);   // 1 KiB: chunk of 64
    rig.start();
    rig.device.position = positionForRoom(rig, 128);
    rig.mixer.advance(63 * kCyclesPerFrame, 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 63);
    rig.mixer.advance(kCyclesPerFrame, 0);
    ASSERT_EQ(rig.device.locks.size(), 1u);
    EXPECT_EQ(rig.device.locks[0].count, 64u);
}

TEST(MixerAdvance, TooLittleRoomLeavesStagedFramesAndCyclesForLater) {
    MixerRig rig;
    rig.chip.applied.asyncMode = 3;   // no pacing: the room is what the position leaves
    rig.start();
    rig.mixer.advance(200 * kCyclesPerFrame, 0);
    rig.device.position = positionForRoom(rig, 150);
    // Writing would need room for 300 frames, the 200 staged and 100 new, but there are 150.
    // Nothing is mixed, and the new cycles stay in the accumulator.
    rig.mixer.advance(100 * kCyclesPerFrame, 0);
    EXPECT_TRUE(rig.device.locks.empty());
    EXPECT_EQ(rig.mixer.pendingFrames, 200);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 100 * kCyclesPerFrame);
    rig.device.position = positionForRoom(rig, 1000);
    // The request is a minimum, not an addition: the 100 frames still owed in cycles already cover
    // it, so 300 frames go out and not 400.
    rig.mixer.advance(0, 100);
    ASSERT_EQ(rig.device.locks.size(), 1u);
    EXPECT_EQ(rig.device.locks[0].count, 300u);
}

struct PacingCase {
    const char* name;
    int32_t asyncMode;
    // Positive means too little is queued, negative too much.
    int32_t roomOverHalf;      // room - half a buffer before pacing
    int32_t expectStart;       // offset of the written region from the old cursor
    uint32_t expectCount;      // frames written for a request of 10,000
    uint32_t expectSleep;      // ms, 0 for none
    // Locks taken to write silence, before the one for the audio.
    int expectSilenceLocks;
};

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, MovesTheCursorWritesSilenceOrSleepsAsTheModeSays) {
    const PacingCase& c = GetParam();
    MixerRig rig;
    rig.chip.applied.asyncMode = c.asyncMode;
    rig.start();
    // Read before advance, since pacing may move the cursor.
    const int32_t cursor = rig.mixer.writeCursor;
    rig.device.position = positionForRoom(rig, static_cast<int32_t>(kHalf) + c.roomOverHalf);
    rig.mixer.advance(10000 * kCyclesPerFrame, 0);
    // Must stop the test on failure, because back() on an empty vector is undefined. Silence is
    // locked first, so the last lock is the audio.
    ASSERT_EQ(rig.device.locks.size(), static_cast<size_t>(c.expectSilenceLocks + 1));
    const auto& write = rig.device.locks.back();
    EXPECT_EQ(write.start, static_cast<uint32_t>((cursor + c.expectStart) % 16384));
    // The count is the least of the request, the room after pacing and half a buffer. SimpleStays
    // has 12,192 frames of room yet writes 8,192; SmoothTooMuchQueued starts with 3,192, moves the
    // cursor back 904 and writes 4,096.
    EXPECT_EQ(write.count, c.expectCount);
    if (c.expectSleep) {
        // The fake position stands still during the sleep, so the freed frames are worked out from
        // the time slept: 136 ms * 44.1 = 5,997, which makes 2,192 + 5,997 = 8,189 of room.
        EXPECT_EQ(rig.time.sleeps(), std::vector<uint32_t>{c.expectSleep});
        EXPECT_EQ(rig.time.prioritySets(),
                  (std::vector<ThreadPriority>{ThreadPriority::TimeCritical, ThreadPriority::AboveNormal}));
    } else {
        EXPECT_TRUE(rig.time.sleeps().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    AsyncModes, Pacing,
    testing::Values(
        // Simple: beyond a quarter (4,096) the cursor jumps to half a buffer ahead.
        PacingCase{"SimpleJumps", 0, 5000, 5000, kHalf, 0, 0},
        PacingCase{"SimpleStays", 0, 4000, 0, kHalf, 0, 0},
        PacingCase{"SimpleJumpsBack", 0, -5000, -5000, kHalf, 0, 0},
        // Wait: too little queued is filled with silence first.
        PacingCase{"WaitFillsSilence", 1, 5000, 5000, kHalf, 0, 1},
        PacingCase{"WaitLeavesSmallGaps", 1, 4000, 0, kHalf, 0, 0},
        // Wait: 6,000 too many queued sleeps 136 ms and frees 5,997 frames.
        PacingCase{"WaitSleeps", 1, -6000, 0, kHalf - 6000 + 5997, 136, 0},
        // Smooth: keeps a quarter or three quarters of a buffer queued.
        PacingCase{"SmoothTooLittleQueued", 2, 5000, 5000 - 4096, kHalf, 0, 1},
        PacingCase{"SmoothTooMuchQueued", 2, -5000, -5000 + 4096, kHalf - 5000 + 904, 0, 0}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST(MixerAdvance, WaitSleepOfZeroMillisecondsStillRestoresThePriority) {
    MixerRig rig;
    rig.chip.applied.asyncMode = 1;
    rig.start();
    rig.device.position = positionForRoom(rig, static_cast<int32_t>(kHalf) - 40);   // 0.9 ms
    rig.mixer.advance(300 * kCyclesPerFrame, 0);
    EXPECT_TRUE(rig.time.sleeps().empty());
    // 40 / 44.1 ms truncates to 0, so neither the sleep nor the raise to TimeCritical happens, but
    // the restoring call is still made.
    EXPECT_EQ(rig.time.prioritySets(), std::vector<ThreadPriority>{ThreadPriority::AboveNormal});
}

TEST(MixerAdvance, SmoothRateFollowsTheQueueWithItsGains) {
    MixerRig rig;
    rig.chip.applied.asyncMode = 2;
    rig.start();
    // Sets the time of the last correction, so the integral covers exactly 50 ms.
    rig.mixer.smoothTime = 0;
    rig.time.now = 50;
    rig.device.position = positionForRoom(rig, static_cast<int32_t>(kHalf) + 1000);
    rig.mixer.advance(300 * kCyclesPerFrame, 0);
    // Integral: 50 ms * 0.001 * 1,000 * 100 = 5,000; proportional: 1,000 * 14.
    EXPECT_DOUBLE_EQ(rig.mixer.smoothRate, 44100.0 + 5000.0);
    // The proportional part goes into this rate alone; smoothRate carries just the integral on to
    // the next correction.
    EXPECT_DOUBLE_EQ(rig.mixer.samplesPerCycle, (49100.0 + 14000.0) / 33868800.0);
    EXPECT_EQ(rig.mixer.smoothTime, 50u);
}

TEST(MixerAdvance, SmoothRateNeverFallsToZero) {
    MixerRig rig;
    rig.chip.applied.asyncMode = 2;
    rig.start();
    rig.mixer.smoothTime = 0;
    rig.time.now = 100;
    // 4,000 too many queued: the rate would be 44,100 - 20,000 - 56,000.
    rig.device.position = positionForRoom(rig, static_cast<int32_t>(kHalf) - 4000);
    rig.mixer.advance(300 * kCyclesPerFrame, 0);
    // A sum below zero brings both values to the nominal rate, not to some small positive one.
    EXPECT_DOUBLE_EQ(rig.mixer.smoothRate, 44100.0);
    EXPECT_DOUBLE_EQ(rig.mixer.samplesPerCycle, 44100.0 / 33868800.0);
}

TEST(MixerAdvance, AnInterruptUnderWaitForCpuEndsTheBatchAndHoldsBackHalfABuffer) {
    MixerRig rig;
    rig.chip.applied.waitForCpu = 1;
    rig.chip.write(address(H_SPUirqAddr), 2);      // byte 16: the CD-left capture in frame 8
    rig.chip.write(address(H_SPUctrl), kControlIrqEnable);
    callbacks = 0;
    rig.mixer.irqCallback = countCallback;
    rig.start();
    rig.device.position = positionForRoom(rig, kHalf);
    rig.mixer.advance(300 * kCyclesPerFrame, 0);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(rig.mixer.waitingForCpu);
    ASSERT_EQ(rig.device.locks.size(), 1u);
    // Frames 0 to 8 are mixed, the interrupt comes in the last of them, and these nine are written
    // at once although they are far below a chunk.
    EXPECT_EQ(rig.mixer.writeCursor, static_cast<int32_t>(kHalf + 9));
    // The cycles of the 291 frames not mixed are kept for later calls.
    EXPECT_EQ(rig.mixer.cycleAccumulator, (300 - 9) * kCyclesPerFrame);

    // 291 + 7,000 frames are due: up to half a buffer nothing is mixed.
    testing::internal::CaptureStdout();
    rig.mixer.advance(7000 * kCyclesPerFrame, 0);
    EXPECT_EQ(rig.chip.spu->sampleCounter, 9);
    // The log reports all frames due, including those held back.
    rig.mixer.advance(2000 * kCyclesPerFrame, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPU::WaitCPUAction 7291 samples\nSPU::WaitCPUAction 9291 samples\n");
    // The second call mixes what exceeds half a buffer: 9,291 - 8,192.
    EXPECT_EQ(rig.chip.spu->sampleCounter, 9 + 1099);

    rig.mixer.waitingForCpu = false;   // what a register access does
    testing::internal::CaptureStdout();
    // 8,193 frames are due now, more than half a buffer, yet without the flag there is no wait and
    // no log line.
    rig.mixer.advance(kCyclesPerFrame, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(MixerTick, CarriesTheFractionalCycleAndSettlesWholeSeconds) {
    MixerRig rig;
    rig.start();
    rig.time.now = 1;
    rig.mixer.tick();
    // A millisecond is 33,868.8 cycles; the 0.8 is carried, so five of them give exactly 169,344.
    EXPECT_EQ(rig.mixer.deliveredCycles, 33868u);
    rig.time.now = 5;
    rig.mixer.tick();
    EXPECT_EQ(rig.mixer.deliveredCycles, 169344u);   // 33,868 + 135,476
    EXPECT_EQ(rig.mixer.pendingFrames, 220);         // 169,344 / 768 = 220.5
    EXPECT_EQ(rig.mixer.cycleAccumulator, 384);

    rig.time.now = 1000;
    rig.mixer.tick();
    // The full second still stands after this tick and is taken off at the next one. No fraction
    // is lost, as 1,000 ms is a whole number of cycles.
    EXPECT_EQ(rig.mixer.deliveredCycles, 33868800u);
    EXPECT_EQ(rig.mixer.elapsedMs, 1000u);
    rig.time.now = 1001;
    rig.mixer.tick();
    EXPECT_EQ(rig.mixer.deliveredCycles, 33868u);
    EXPECT_EQ(rig.mixer.elapsedMs, 1u);
}

TEST(MixerTick, FollowsAClockThatWrapsAround) {
    MixerRig rig;
    rig.time.now = 0xFFFFFFFFu;
    rig.start();
    rig.time.now = 1;   // 2 ms later
    rig.mixer.tick();
    // Unsigned subtraction gives 1 - 0xFFFFFFFF = 2, and 2 * 33,868.8 truncates to 67,737.
    EXPECT_EQ(rig.mixer.deliveredCycles, 67737u);
}

TEST(MixerRun, StagingAndTheRateSurviveStopAndStart) {
    MixerRig rig;
    rig.start();
    rig.mixer.advance(10 * kCyclesPerFrame, 0);
    rig.mixer.stop();
    rig.mixer.advance(10 * kCyclesPerFrame, 0);   // dropped while stopped
    EXPECT_EQ(rig.mixer.pendingFrames, 10);
    rig.start();
    // Starting again neither clears the ten staged frames nor brings back the cycles dropped while
    // stopped.
    EXPECT_EQ(rig.mixer.pendingFrames, 10);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
}

} // namespace
} // namespace quorvel::test
