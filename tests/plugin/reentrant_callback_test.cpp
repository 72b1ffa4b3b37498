// Interrupt callbacks that call back into the exports, as the host contract
// allows (the lock is re-entrant): each handler below runs once per frame,
// never inside itself, and sound time goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/private_plugin.h"

namespace quorvel::test {
namespace {

constexpr unsigned long kVoice0Pitch = hostVoiceReg(0, 0x4);
constexpr unsigned long kVoice0Start = hostVoiceReg(0, 0x6);
constexpr unsigned short kIrqBlock = 0x0200;
constexpr short kUntouched = 0x5555;

// The loaded plug-in's exports, for handlers that are plain functions.
struct Exports {
    void (*writeRegister)(unsigned long, unsigned short);
    unsigned short (*readRegister)(unsigned long);
    void (*writeDmaMem)(unsigned short*, int);
    void (*async)(uint32_t);
    void (*update)();
    void (*render)(short*, int);
    long (*open)();
    long (*close)();
    long (*shutdown)();
};
Exports host;
int depth = 0;
int deepest = 0;
int calls = 0;
std::vector<short> hostBuffer;

void acknowledge() {
    host.writeRegister(hostReg(0xDAA), 0x0000);
    host.writeRegister(hostReg(0xDAA), 0x0040);
}

template <void (*Body)()>
void handler() {
    ++calls;
    deepest = std::max(deepest, ++depth);
    if (depth <= 3) Body();   // a plug-in that recurses fails here, not by stack overflow
    --depth;
}

void acknowledgeAndPollStatus() {
    acknowledge();
    host.readRegister(hostReg(0xDAE));
}
void acknowledgeAndAsync() {
    acknowledge();
    host.async(kNtscAsyncCycles);
}
void acknowledgeAndUpdate() {
    acknowledge();
    host.update();
}
void acknowledgeAndRender() {
    acknowledge();
    host.render(hostBuffer.data(), static_cast<int>(hostBuffer.size() * 2));
}
// The output's lifecycle from inside the callback would stop the device
// whose play buffer the frame is being mixed into (or delete the lock held
// around it): refused there.
void acknowledgeAndCloseAndOpen() {
    acknowledge();
    host.close();
    host.open();
}
void acknowledgeAndShutdown() {
    acknowledge();
    host.shutdown();
}
void answerByDma() {
    unsigned short words[8] = {};
    host.writeDmaMem(words, 8);
    acknowledge();
}

struct Case {
    const char* name;
    void (*callback)();
    const char* settings;
    bool driveWithUpdate;   // SPUupdate instead of SPUasync, which would silence it
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReentrantCallback : public testing::TestWithParam<Case> {};

TEST_P(ReentrantCallback, RunsOncePerFrameNeverInsideItselfAndTimeGoesOn) {
    const Case& c = GetParam();
    PrivatePlugin plugin(std::string("AudioOutMethod=2\nAudioDevice=0\n") + c.settings);
    ASSERT_TRUE(plugin.loaded());
    host = Exports{plugin.get<void(unsigned long, unsigned short)>("SPUwriteRegister"),
                   plugin.get<unsigned short(unsigned long)>("SPUreadRegister"),
                   plugin.get<void(unsigned short*, int)>("SPUwriteDMAMem"),
                   plugin.get<void(uint32_t)>("SPUasync"),
                   plugin.get<void()>("SPUupdate"),
                   plugin.get<void(short*, int)>("SPUrender"),
                   plugin.get<long()>("SPUopen"),
                   plugin.get<long()>("SPUclose"),
                   plugin.get<long()>("SPUshutdown")};
    hostBuffer.assign(128, kUntouched);
    depth = deepest = calls = 0;
    ASSERT_EQ(plugin.init(), 0);
    plugin.get<void(void (*)())>("SPUregisterCallback")(c.callback);
    ASSERT_EQ(plugin.get<long()>("SPUopen")(), 0);

    testing::internal::CaptureStdout();
    // Voice 0 rests (pitch 0) on the IRQ block, so every frame in which the
    // flag is clear raises the interrupt.
    host.writeRegister(hostReg(0xDA4), kIrqBlock);
    host.writeRegister(kVoice0Pitch, 0);
    host.writeRegister(kVoice0Start, kIrqBlock);
    host.writeRegister(hostReg(0xDAA), 0x0040);
    host.writeRegister(kHostKeyOn, 0x0001);
    constexpr int kDrives = 20;
    for (int i = 0; i < kDrives; ++i) c.driveWithUpdate ? host.update() : host.async(kNtscAsyncCycles);
    const std::string out = testing::internal::GetCapturedStdout();
    plugin.get<long()>("SPUclose")();
    plugin.get<void(void (*)())>("SPUregisterCallback")(nullptr);
    plugin.get<long()>("SPUshutdown")();

    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(out.find("WaitCPUAction"), std::string::npos) << "the answer from inside the callback was lost";
    // Under SPUIRQWaitCPUAction each drive ends at its first interrupt;
    // without it every frame raised one.
    const bool waits = std::string(c.settings).find("SPUIRQWaitCPUAction=1") != std::string::npos;
    if (waits) {
        EXPECT_EQ(calls, kDrives);
    } else {
        EXPECT_GE(calls, kDrives * 64 - 64);
    }
    EXPECT_TRUE(std::all_of(hostBuffer.begin(), hostBuffer.end(), [](short s) { return s == kUntouched; }))
        << "a render from inside the callback renders nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ReentrantCallback,
    testing::Values(Case{"ReadAndWriteWithUpdateBeforeRegisterAccess", handler<acknowledgeAndPollStatus>,
                         "UpdateBeforeRegisterAccess=1\n", false},
                    Case{"SPUasync", handler<acknowledgeAndAsync>, "", false},
                    Case{"SPUupdate", handler<acknowledgeAndUpdate>, "", true},
                    Case{"SPUrender", handler<acknowledgeAndRender>, "", false},
                    Case{"SPUcloseAndSPUopen", handler<acknowledgeAndCloseAndOpen>, "", false},
                    Case{"SPUshutdown", handler<acknowledgeAndShutdown>, "", false},
                    Case{"DmaUnderWaitForCpu", handler<answerByDma>, "SPUIRQWaitCPUAction=1\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvel::test
