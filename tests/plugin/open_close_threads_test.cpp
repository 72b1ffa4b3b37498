// SPUopen and SPUclose, over and over, through the loaded plug-in: each clock
// drives the chip with its threads really running (SDL's dummy driver as the
// device, so its audio thread consumes too), a CD thread waits for room in the
// stream buffer meanwhile, and after SPUclose nothing advances and nothing waits.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/registers.h"
#include "settings/config_home.h"
#include "stream/xa_block.h"

namespace {

using namespace quorvel::reg;

using namespace std::chrono_literals;

constexpr uint32_t kNtscAsyncCycles = 49358;

class OpenClosePlugin : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    void SetUp() override {
        home.write("AudioDevice=1\nSoundBufferSize=16\nWaitForXABufferIsFree=1\nAudioOutMethod=" +
                   std::to_string(GetParam()) + "\n");
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        testing::internal::CaptureStdout();   // the reset's own lines
        EXPECT_EQ(get<long()>("SPUinit")(), 0);
        testing::internal::GetCapturedStdout();
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
    }
    void TearDown() override {
        if (!handle) return;
        get<long()>("SPUshutdown")();
        dlclose(handle);
    }

    template <typename Fn>
    Fn* get(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }
    void write(unsigned long address, unsigned short value) {
        get<void(unsigned long, unsigned short)>("SPUwriteRegister")(address, value);
    }
    unsigned short level() {
        return get<unsigned short(unsigned long)>("SPUreadRegister")(voiceAddress(0, kEnvelopeLevel));
    }
    void async() { get<void(uint32_t)>("SPUasync")(kNtscAsyncCycles); }
    void playXa(quorvel::XaBlock& block) { get<void(void*)>("SPUplayADPCMchannel")(&block); }

    // Key on starts the attack at level 0; only a Mixer that advances raises it.
    void keyOnVoiceZero() {
        write(voiceAddress(0, kAdsr1), 0x0000);   // linear attack at the fastest rate
        write(address(kKeyOnLow), 0x0001);
    }
    bool levelRises() {
        for (int i = 0; i < 5000; ++i) {
            if (GetParam() == 2) async();
            if (level() != 0) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    static std::unique_ptr<quorvel::XaBlock> stereoSector() {
        auto block = std::make_unique<quorvel::XaBlock>();
        *block = quorvel::XaBlock{};
        block->sampleRate = 37800;
        block->stereo = 1;
        block->sampleCount = 2016;
        for (int i = 0; i < 2 * 2016; ++i) block->samples[i] = static_cast<int16_t>(i % 2 ? -1000 : 1000);
        return block;
    }

    ConfigHome home;
    void* handle = nullptr;
};

TEST_P(OpenClosePlugin, EachCycleDrivesTheChipAndCloseStopsItAll) {
    auto block = stereoSector();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(get<long()>("SPUopen")(), 0);
        // Blocks at the speed of the disc: with the Thread or Timer clock the
        // wait for room lets the clock in to drain the ring.
        std::thread cd([&] {
            auto own = stereoSector();
            for (int i = 0; i < 4; ++i) playXa(*own);
        });
        keyOnVoiceZero();
        if (GetParam() == 2) {
            // The host's clock: nothing of the plug-in's own ticks the Mixer.
            std::this_thread::sleep_for(30ms);
            EXPECT_EQ(level(), 0);
        }
        EXPECT_TRUE(levelRises());
        cd.join();
        EXPECT_EQ(get<long()>("SPUclose")(), 0);

        // Closed: no clock ticks, the host's calls do not advance, and a
        // full ring gives up its wait instead of holding the host.
        keyOnVoiceZero();
        async();
        for (int i = 0; i < 3; ++i) playXa(*block);
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(level(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AudioOutMethod, OpenClosePlugin, testing::Values(0, 1, 2),
                         [](const auto& info) {
                             return std::string(info.param == 0 ? "Thread" : info.param == 1 ? "Timer" : "SPUasync");
                         });

} // namespace
