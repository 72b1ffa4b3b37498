// Every device for real on a machine without a sound card: ALSA's null PCM
// under the DirectSound and waveOut layers, SDL 1.2 with its dummy driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "output/device_factory.h"
#include "output/sdl_device.h"
#include "platform/system_output.h"
#include "voice/mixer.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

class RealDevicesTest : public ::testing::TestWithParam<int32_t> {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // Signals as the Mixer does after each write, until the position moves.
    static bool positionMoves(SoundDevice& device) {
        const uint32_t first = device.playPosition();
        for (int i = 0; i < 300; ++i) {
            Frame* region = device.lockRegion(0, 64);
            for (int f = 0; f < 64; ++f) region[f] = Frame{int16_t(f * 100), int16_t(-f * 100)};
            device.commitRegion();
            device.signal();
            std::this_thread::sleep_for(10ms);
            if (device.playPosition() != first) return true;
        }
        return false;
    }
};

TEST_P(RealDevicesTest, DeviceOpensPlaysItsLoopAndReportsAMovingPosition) {
    SystemOutput system("null");
    AppliedSettings applied;
    applied.outputDevice = GetParam();
    applied.bufferSize = 16;   // 4,096 frames, under 0.1 s a loop
    DeviceFactory devices(system.platform(), applied);
    Mixer mixer(applied, system.platform().time, devices);
    mixer.openDevice();
    ASSERT_TRUE(mixer.start()) << "SDL needs libSDL-1.2.so.0 (libsdl1.2debian); the others ALSA's null PCM";
    EXPECT_EQ(mixer.device->bufferFrames, 4096u);
    for (int loop = 0; loop < 2; ++loop) EXPECT_TRUE(positionMoves(*mixer.device)) << "pass " << loop;
    EXPECT_LT(mixer.device->playPosition(), 4096u);
    EXPECT_TRUE(mixer.stop());
    EXPECT_TRUE(mixer.start()) << "a restart gets a new play buffer";
    EXPECT_TRUE(positionMoves(*mixer.device));
    mixer.stop();
    EXPECT_TRUE(mixer.closeDevice());
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, RealDevicesTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) {
                             return std::string(info.param == 0 ? "DirectSound" : info.param == 1 ? "Sdl" : "WaveMapper");
                         });

// No such PCM: DirectSound fails to open and start, the wave mapper opens
// without a device; both stay safe to write to, and ALSA prints nothing.
TEST(RealDevicesWithoutAnAlsaDevice, DevicesStaySilentSafeAndQuiet) {
    SystemOutput system("quorvel_no_such_pcm");
    AppliedSettings applied;
    applied.bufferSize = 4;
    for (int32_t device : {0, 2}) {
        SCOPED_TRACE(device);
        applied.outputDevice = device;
        DeviceFactory devices(system.platform(), applied);
    Mixer mixer(applied, system.platform().time, devices);
        ::testing::internal::CaptureStderr();
        mixer.openDevice();
        const bool started = mixer.start();
        EXPECT_EQ(started, device == 2);
        const uint32_t first = mixer.device->playPosition();
        for (int i = 0; i < 5; ++i) {
            Frame* region = mixer.device->lockRegion(1000, 48);   // wraps
            region[47] = Frame{1, 1};
            mixer.device->commitRegion();
            mixer.device->signal();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(mixer.device->playPosition(), first);
        mixer.stop();
        mixer.closeDevice();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
} // namespace quorvel
