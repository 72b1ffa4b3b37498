// The ALSA layers' player thread reads the play buffer while the Mixer's
// thread writes it: both sides take the device's lock, so the reads never
// race the writes (ThreadSanitizer runs this suite).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "output/device_factory.h"
#include "platform/system_output.h"
#include "platform/threading.h"
#include "voice/mixer.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

class RealDevicesThreads : public ::testing::TestWithParam<int32_t> {};

TEST_P(RealDevicesThreads, ThePlayerReadsOnlyWhatTheWriterHasCommitted) {
    SystemOutput system("null");
    AppliedSettings applied;
    applied.outputDevice = GetParam();
    applied.bufferSize = 4;   // 1,024 frames: the player goes round the loop every 23 ms
    DeviceFactory devices(system.platform(), applied);
    Mixer mixer(applied, system.platform().time, devices);
    mixer.openDevice();
    ASSERT_TRUE(mixer.start());
    const auto end = std::chrono::steady_clock::now() + 150ms;
    for (uint32_t at = 0; std::chrono::steady_clock::now() < end; at = (at + 100) % 1024) {
        Frame* region = mixer.device->lockRegion(at, 200);
        for (int f = 0; f < 200; ++f) region[f] = Frame{static_cast<int16_t>(f), static_cast<int16_t>(-f)};
        mixer.device->commitRegion();
        mixer.device->signal();
        std::this_thread::sleep_for(1ms);
    }
    mixer.stop();
    EXPECT_TRUE(mixer.closeDevice());
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, RealDevicesThreads, ::testing::Values(0, 2),
                         [](const auto& info) { return std::string(info.param == 0 ? "DirectSound" : "WaveMapper"); });

// The wave mapper's header carries the writer's lock: while the writer holds
// it, the player takes nothing from the loop, so the played count stands.
TEST(AlsaWaveOutThreads, ThePlayerWaitsWhileTheWriterHoldsTheHeadersGuard) {
    SystemOutput system("null");
    wave::WaveOut& waveOut = system.platform().waveOut;
    wave::Handle handle = nullptr;
    ASSERT_EQ(waveOut.open(&handle, wave::kWaveMapper, kStereo16At44100), wave::kOk);
    std::vector<uint8_t> loop(4096 * 4, 0);
    Mutex guard;
    wave::Header header{loop.data(), static_cast<uint32_t>(loop.size()), wave::kBeginLoop | wave::kEndLoop,
                        0xFFFFFFFFu, nullptr, &guard};
    ASSERT_EQ(waveOut.prepareHeader(handle, &header), wave::kOk);
    ASSERT_EQ(waveOut.write(handle, &header), wave::kOk);
    auto played = [&] {
        wave::Time time{wave::kTimeSamples, 0};
        waveOut.getPosition(handle, &time);
        return time.sample;
    };
    while (played() == 0) std::this_thread::sleep_for(1ms);

    guard.lock();
    std::this_thread::sleep_for(100ms);   // past the player's lead: it now waits for the guard
    const uint32_t held = played();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(played(), held);
    guard.unlock();
    while (played() == held) std::this_thread::sleep_for(1ms);

    waveOut.reset(handle);
    waveOut.unprepareHeader(handle, &header);
    waveOut.close(handle);
}

} // namespace
} // namespace quorvel
