/*
 * Runs the Mixer with the DeviceFactory and the actual device classes, with fakes only for the
 * services and the clock below them. openDevice makes and opens the device that the settings name,
 * start sets it playing and resets the write cursor and time counters, and stop and closeDevice
 * take this back in turn. The tests read the Mixer's own fields to see the effect.
 */
#include <gtest/gtest.h>

#include "output/device_factory.h"
#include "output/direct_sound_device.h"
#include "output/output_fakes.h"
#include "output/sdl_device.h"
#include "output/wave_out_device.h"
#include "support/fake_time.h"
#include "voice/mixer.h"

namespace quorvel {
namespace {

class MixerDeviceTest : public ::testing::Test {
protected:
    test::FakeTime time;
    test::FakeDirectSound directSound;
    test::FakeWaveOut waveOut;
    test::FakeSdl sdl;
    AppliedSettings applied;
    // Built from the fakes and settings above, as the mixer is from this factory, so the order of
    // these members matters.
    DeviceFactory devices{OutputPlatform{time, directSound, waveOut, sdl}, applied};
    Mixer mixer{applied, time, devices};
};

TEST_F(MixerDeviceTest, AudioDeviceChoosesTheDeviceAndAnyOtherValueGivesDirectSound) {
    enum Kind { DirectSound, Sdl, WaveOut };
    const std::pair<int32_t, Kind> cases[] = {{0, DirectSound}, {1, Sdl}, {2, WaveOut}, {3, DirectSound}, {-1, DirectSound}};
    // One Mixer goes through all the values, so the setting has to be read anew at each
    // openDevice.
    for (auto [value, kind] : cases) {
        SCOPED_TRACE(value);
        applied.outputDevice = value;
        mixer.openDevice();
        ASSERT_NE(mixer.device, nullptr);
        EXPECT_EQ(dynamic_cast<DirectSoundDevice*>(mixer.device) != nullptr, kind == DirectSound);
        EXPECT_EQ(dynamic_cast<SdlDevice*>(mixer.device) != nullptr, kind == Sdl);
        EXPECT_EQ(dynamic_cast<WaveOutDevice*>(mixer.device) != nullptr, kind == WaveOut);
        mixer.closeDevice();
        EXPECT_EQ(mixer.device, nullptr);
    }
}

TEST_F(MixerDeviceTest, DirectSoundGetsTheOwnerWindowAndIsOpened) {
    int window = 0;
    mixer.ownerWindow = &window;
    mixer.openDevice();
    EXPECT_EQ(directSound.window, &window);
    EXPECT_TRUE(mixer.closeDevice());
}

TEST_F(MixerDeviceTest, CloseDeviceReturnsWhatCloseReturned) {
    applied.outputDevice = 1;
    sdl.present = false;   // SDL's close fails without the library
    ::testing::internal::CaptureStderr();
    mixer.openDevice();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mixer.closeDevice());
    // A failed close still clears the pointer, so the Mixer does not hold on to a device it has
    // given up.
    EXPECT_EQ(mixer.device, nullptr);
}

TEST_F(MixerDeviceTest, StartPutsTheWriteCursorHalfABufferInAndResetsTheTimeAccounting) {
    applied.bufferSize = 4;   // 1,024 frames
    time.now = 5000;          // not 0, so a start that never read the clock shows
    mixer.openDevice();
    // Leftovers as from an earlier run, not zero, so that a start which fails to reset them shows.
    mixer.cycleAccumulator = 99;
    mixer.elapsedMs = 7;
    mixer.deliveredCycles = 8;
    EXPECT_TRUE(mixer.start());
    EXPECT_TRUE(mixer.running);
    // Half of 1,024 frames.
    EXPECT_EQ(mixer.writeCursor, 512);
    EXPECT_EQ(mixer.cycleAccumulator, 0);
    EXPECT_EQ(mixer.lastTime, time.now.load());
    EXPECT_EQ(mixer.elapsedMs, 0u);
    EXPECT_EQ(mixer.deliveredCycles, 0u);
    EXPECT_TRUE(mixer.stop());
    EXPECT_FALSE(mixer.running);
    EXPECT_EQ(directSound.secondary, nullptr);
    mixer.closeDevice();
}

TEST_F(MixerDeviceTest, StartReportsAFailedDeviceStartButRunsAnyway) {
    directSound.failAt = "CreateSoundBuffer";
    mixer.openDevice();
    EXPECT_FALSE(mixer.start());
    // Set in spite of the false result, so stop and closeDevice follow as after a good start.
    EXPECT_TRUE(mixer.running);
    EXPECT_EQ(mixer.writeCursor, 16384 / 2);   // the sane buffer of an unset size
    mixer.stop();
    mixer.closeDevice();
}

} // namespace
} // namespace quorvel
