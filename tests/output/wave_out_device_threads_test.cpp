/*
 * Runs a WaveOutDevice with its feeder thread on a fake wave driver and checks how the play
 * position follows the driver's sample counter. A test sets the counter, wakes the feeder and
 * waits for its pass to end before it looks at playPosition, since the two run on different
 * threads. With a ring of 256 frames, positions wrap at 256 and start an eighth, 32 frames, ahead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "output/output_fakes.h"
#include "output/wave_out_device.h"
#include "support/fake_time.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Polls until the feeder has been through `passes` more position reads and
// left bufferLock (the next lockRegion gets it).
class WaveOutDeviceTest : public ::testing::Test {
protected:
    WaveOutDeviceTest() { applied.bufferSize = 1; }   // 256 frames
    // Also stops the feeder when a failed assertion ends a test early. Tests that stopped the
    // device themselves cause a second stop here.
    ~WaveOutDeviceTest() override { device.stop(); }

    void signalAndWait() {
        // Read before the signal: a quick feeder could otherwise finish its pass first, and the
        // loop would wait for another that nobody asked for.
        const int before = waveOut.positionReads.load();
        device.signal();
        for (int i = 0; i < 5000 && waveOut.positionReads.load() == before; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_GT(waveOut.positionReads.load(), before) << "the feeder did not run";
        device.lockRegion(0, 1);   // waits for the feeder to release bufferLock
        device.commitRegion();
    }

    test::FakeWaveOut waveOut;
    test::FakeTime time;
    AppliedSettings applied;
    // Declared last, so it is destroyed before the driver, settings and time it was given.
    WaveOutDevice device{waveOut, applied, time};
};

TEST_F(WaveOutDeviceTest, StartQueuesTheWholeRingAsOneEndlessLoop) {
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.start());
    EXPECT_EQ(waveOut.device, wave::kWaveMapper);
    EXPECT_EQ(waveOut.format.avgBytesPerSec, 176400u);
    // 256 frames of 4 bytes each.
    EXPECT_EQ(waveOut.header.bufferLength, 1024u);
    EXPECT_EQ(waveOut.header.flags, wave::kBeginLoop | wave::kEndLoop);
    EXPECT_EQ(waveOut.header.loops, 0xFFFFFFFFu);
    EXPECT_EQ(waveOut.log.calls(),
              (std::vector<std::string>{"waveOutOpen", "waveOutPrepareHeader", "waveOutWrite"}));
    EXPECT_EQ(device.playPosition(), 32u);   // an eighth ahead of what plays
}

TEST_F(WaveOutDeviceTest, PositionFollowsTheSamplesPlayedOnlyWhenSignalled) {
    device.open();
    device.start();
    waveOut.position = 100;
    EXPECT_EQ(device.playPosition(), 32u);
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 132u);
}

TEST_F(WaveOutDeviceTest, CounterRunningBackwardsConsumesNothingAndTheNextPassGoesOn) {
    device.open();
    device.start();
    waveOut.position = 100;
    signalAndWait();
    waveOut.position = 40;   // the driver reset its counter
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 132u);
    // The step is taken from the old 100, not from 40: 132 + 50 is 182, where counting from 40
    // would give 242.
    waveOut.position = 150;
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 182u);
}

TEST_F(WaveOutDeviceTest, MoreThanABufferPlayedIsConsumedOverSeveralPasses) {
    device.open();
    device.start();
    // A pass consumes at most one ring: 256 of the 286 bring the position back to 32, and the next
    // pass adds 30.
    waveOut.position = 256 + 30;
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 32u);   // one whole loop
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 62u);   // then the 30 it trailed by
    signalAndWait();
    EXPECT_EQ(device.playPosition(), 62u);
}

TEST_F(WaveOutDeviceTest, StopWakesAWaitingFeederAndReturnsTheHeader) {
    device.open();
    device.start();
    std::this_thread::sleep_for(5ms);   // let the feeder reach its wait
    EXPECT_TRUE(device.stop());
    EXPECT_EQ(waveOut.log.count("waveOutReset"), 1u);
    EXPECT_EQ(waveOut.log.count("waveOutUnprepareHeader"), 1u);
    EXPECT_TRUE(device.start());   // a restart gets a new ring
    EXPECT_TRUE(device.stop());
    EXPECT_TRUE(device.close());
    EXPECT_EQ(waveOut.log.count("waveOutClose"), 1u);
}

TEST_F(WaveOutDeviceTest, WithoutAWaveDeviceNothingIsCalledAndThePositionStands) {
    waveOut.failOpen = true;
    EXPECT_TRUE(device.open());
    EXPECT_TRUE(device.start());
    waveOut.position = 100;
    device.signal();
    std::this_thread::sleep_for(10ms);
    // Frames 250 to 259 cross the end of the 256-frame ring, so region[9] lies beyond the wrap and
    // must still be writable.
    Frame* region = device.lockRegion(250, 10);
    region[9] = Frame{1, 1};
    device.commitRegion();
    EXPECT_EQ(device.playPosition(), 32u);
    device.stop();
    device.close();
    EXPECT_EQ(waveOut.log.calls(), std::vector<std::string>{"waveOutOpen"});
    EXPECT_EQ(waveOut.positionReads.load(), 0);
}

} // namespace
} // namespace quorvel
