// Hosts on several threads and hosts that skip steps: the output opened and
// closed on one thread while another already (or still) drives the chip, and
// SPUshutdown without SPUclose.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "plugin/private_plugin.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned long kVoice0Adsr1 = hostVoiceReg(0, 0x8);
constexpr unsigned long kVoice0Level = hostVoiceReg(0, 0xC);

const char* const kDeviceNames[] = {"DirectSound", "Sdl", "WaveMapper"};
const char* const kClockNames[] = {"Thread", "Timer", "SPUasync"};

class HostThreads : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// What an emulation thread does between two video frames, again and again.
class HostThread {
public:
    explicit HostThread(const PrivatePlugin& plugin)
        : async_(plugin.get<void(uint32_t)>("SPUasync")),
          write_(plugin.get<void(unsigned long, unsigned short)>("SPUwriteRegister")),
          dma_(plugin.get<void(unsigned short*, int)>("SPUwriteDMAMem")),
          thread_([this] {
              unsigned short words[64] = {};
              while (!quit_) {
                  async_(kNtscAsyncCycles);
                  write_(kVoice0Adsr1, 0x0000);
                  write_(kHostKeyOn, 0x0001);
                  dma_(words, 64);
                  ++rounds_;
              }
          }) {}
    ~HostThread() {
        quit_ = true;
        thread_.join();
    }
    void waitForRounds(int count) const {
        const int target = rounds_ + count;
        while (rounds_ < target) std::this_thread::yield();
    }

private:
    void (*async_)(uint32_t);
    void (*write_)(unsigned long, unsigned short);
    void (*dma_)(unsigned short*, int);
    std::atomic<bool> quit_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

class OpenCloseUnderAHostThread : public HostThreads, public testing::WithParamInterface<int> {};

// Before, Mixer::start ran outside the lock and marked the Mixer running
// before the device had made its ring (SDL: a call on a null ring), and
// SPUclose's Mixer::stop freed the play buffer while mixFrame wrote into it.
TEST_P(OpenCloseUnderAHostThread, EveryOpenAndCloseKeepsTheLocksPromise) {
    PrivatePlugin plugin("AudioOutMethod=2\nSoundBufferSize=4\nAudioDevice=" + std::to_string(GetParam()) + "\n");
    ASSERT_TRUE(plugin.loaded());
    ASSERT_EQ(plugin.init(), 0);
    plugin.get<void(void (*)())>("SPUregisterCallback")(nullptr);
    testing::internal::CaptureStdout();
    {
        HostThread host(plugin);
        for (int cycle = 0; cycle < 20; ++cycle) {
            plugin.get<long()>("SPUopen")();
            host.waitForRounds(5);
            plugin.get<long()>("SPUclose")();
            host.waitForRounds(1);
        }
    }
    testing::internal::GetCapturedStdout();
    plugin.get<long()>("SPUshutdown")();
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, OpenCloseUnderAHostThread, testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(kDeviceNames[info.param]); });

class ShutdownWithoutClose : public HostThreads, public testing::WithParamInterface<int> {};

// The host forgets SPUclose: SPUshutdown closes the output first, so no
// clock is left to take the lock it deletes, and the chip stands still.
TEST_P(ShutdownWithoutClose, StopsTheClockBeforeTheLockGoes) {
    PrivatePlugin plugin("AudioDevice=1\nAudioOutMethod=" + std::to_string(GetParam()) + "\n");
    ASSERT_TRUE(plugin.loaded());
    auto write = plugin.get<void(unsigned long, unsigned short)>("SPUwriteRegister");
    auto read = plugin.get<unsigned short(unsigned long)>("SPUreadRegister");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(plugin.init(), 0);
        plugin.get<void(void (*)())>("SPUregisterCallback")(nullptr);
        plugin.get<long()>("SPUopen")();
        testing::internal::CaptureStdout();
        write(kVoice0Adsr1, 0x0000);
        write(kHostKeyOn, 0x0001);
        for (int i = 0; i < 2000 && read(kVoice0Level) == 0; ++i) {
            plugin.get<void(uint32_t)>("SPUasync")(kNtscAsyncCycles);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_NE(read(kVoice0Level), 0) << "the output never ran";
        EXPECT_EQ(plugin.get<long()>("SPUshutdown")(), 0);
        write(kHostKeyOn, 0x0001);   // the attack starts again at level 0
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(read(kVoice0Level), 0) << "a clock still runs after SPUshutdown";
        testing::internal::GetCapturedStdout();
    }
}

INSTANTIATE_TEST_SUITE_P(AudioOutMethod, ShutdownWithoutClose, testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(kClockNames[info.param]); });

} // namespace
} // namespace quorvel::test
