// SPUconfigure from the host's GUI thread while the emulation thread plays
// through the host-driven clock: Configure reloads the settings record, and
// the clock and the register reads must never see it half-written (the
// ThreadSanitizer build runs this). The reloaded clock does not take over:
// SPUasync answers to the clock SPUopen applied.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/registers.h"
#include "settings/config_home.h"

namespace {

using namespace quorvel::reg;

std::atomic<int> interrupts{0};
void countInterrupt() { ++interrupts; }

TEST(ConfigureWhilePlaying, ReloadsWithoutDisturbingTheHostDrivenClock) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ConfigHome home;
    home.write("AudioDevice=1\nAudioOutMethod=2\nUpdateBeforeRegisterAccess=1\n");
    void* handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto call = [handle](const char* name) { return dlsym(handle, name); };
    const auto init = reinterpret_cast<long (*)()>(call("SPUinit"));
    const auto open = reinterpret_cast<long (*)()>(call("SPUopen"));
    const auto close = reinterpret_cast<long (*)()>(call("SPUclose"));
    const auto shutdown = reinterpret_cast<long (*)()>(call("SPUshutdown"));
    const auto configure = reinterpret_cast<long (*)()>(call("SPUconfigure"));
    const auto async = reinterpret_cast<void (*)(uint32_t)>(call("SPUasync"));
    const auto read = reinterpret_cast<unsigned short (*)(unsigned long)>(call("SPUreadRegister"));
    const auto write = reinterpret_cast<void (*)(unsigned long, unsigned short)>(call("SPUwriteRegister"));
    const auto callback = reinterpret_cast<void (*)(void (*)())>(call("SPUregisterCallback"));
    ASSERT_TRUE(init && open && close && shutdown && configure && async && read && write && callback);

    const auto writeDma = reinterpret_cast<void (*)(unsigned short*, int)>(call("SPUwriteDMAMem"));
    ASSERT_NE(writeDma, nullptr);

    testing::internal::CaptureStdout();
    // Without a display each Configure says so on standard error.
    testing::internal::CaptureStderr();
    init();
    open();
    interrupts = 0;
    callback(countInterrupt);

    // The stored clock is no longer the host's, and Configure reloads it.
    home.write("AudioDevice=1\nAudioOutMethod=0\nUpdateBeforeRegisterAccess=0\n");
    configure();

    // Voice 0 keyed on at the interrupt address: the first sample mixed
    // raises the interrupt, so it comes only if SPUasync still advances.
    constexpr unsigned short kBlock = 0x200;
    unsigned short block[8] = {0, 0x0031, 0, 0, 0, 0, 0, 0};
    write(address(kTransferAddress), kBlock);
    writeDma(block, 8);
    write(voiceAddress(0, kPitch), 0x0800);
    write(voiceAddress(0, kStartAddress), kBlock);
    write(voiceAddress(0, kAdsr1), 0x00FF);
    write(address(H_SPUirqAddr), kBlock);
    write(address(H_SPUctrl), kControlIrqEnable);
    write(address(kKeyOnLow), 0x0001);
    for (int i = 0; i < 20; ++i) async(49358);
    EXPECT_EQ(interrupts.load(), 1);

    // Configure again and again while the host plays.
    std::atomic<bool> done{false};
    std::thread gui([&] {
        while (!done) configure();
    });
    for (int i = 0; i < 2000; ++i) {
        async(49358);
        read(address(kStatus));
    }
    done = true;
    gui.join();

    callback(nullptr);
    close();
    shutdown();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    dlclose(handle);
}

} // namespace
