// Sound and interrupts through the loaded plug-in's pull path: a sample
// uploaded by DMA, a voice keyed on, frames taken with SPUrender.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "core/registers.h"
#include "settings/config_home.h"

namespace {

using namespace quorvel::reg;

constexpr unsigned short kSampleBlock = 0x200;   // byte 0x1000
constexpr short kUntouched = 0x5555;

int callbacks = 0;
void countCallback() { ++callbacks; }

class RenderedPlugin : public testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        testing::internal::CaptureStdout();
        EXPECT_EQ(get<long()>("SPUinit")(), 0);
        testing::internal::GetCapturedStdout();
        // A host may unregister with null; the plug-in may still hold a
        // callback from an earlier test in this process.
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
    }
    void TearDown() override {
        if (!handle) return;
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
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
        testing::internal::CaptureStdout();   // the IRQ-address write logs a line
        get<void(unsigned long, unsigned short)>("SPUwriteRegister")(address, value);
        testing::internal::GetCapturedStdout();
    }
    void render(std::vector<short>& buffer, int byteCount) {
        get<void(short*, int)>("SPUrender")(buffer.data(), byteCount);
    }

    // One ADPCM block, filter 0 and shift 0: sample 0 is nibble 1 (4,096),
    // sample 1 is nibble 3 (12,288), the rest 0. Voice 0 plays it at half
    // speed with a linear attack at rate 0 (+14,336 per sample), volume left
    // 0x3FFF and right 0x2000, under main volumes of 0x3FFF.
    void keyOnVoiceZero() {
        std::vector<unsigned short> block(8, 0);
        block[1] = 0x0031;
        write(address(kTransferAddress), kSampleBlock);
        get<void(unsigned short*, int)>("SPUwriteDMAMem")(block.data(), 8);
        write(voiceAddress(0, kVolumeLeft), 0x3FFF);
        write(voiceAddress(0, kVolumeRight), 0x2000);
        write(voiceAddress(0, kPitch), 0x0800);
        write(voiceAddress(0, kStartAddress), kSampleBlock);
        write(voiceAddress(0, kAdsr1), 0x00FF);
        write(voiceAddress(0, kAdsr2), 0x0000);
        write(address(kMainVolumeLeft), 0x3FFF);
        write(address(kMainVolumeRight), 0x3FFF);
        write(address(kKeyOnLow), 0x0001);
    }

    ConfigHome home;
    void* handle = nullptr;
};

TEST_F(RenderedPlugin, AKeyedOnVoiceRendersTheFramesWorkedOutByHand) {
    keyOnVoiceZero();
    std::vector<short> buffer(8, kUntouched);
    render(buffer, 3 * 4 + 3);   // the odd bytes make no frame
    // Frame 0: sample 4,096 at level 14,336 gives 1,792; left 1,792*0x3FFF>>14
    // = 1,791, then the main volume: 1,790. Right 1,792*0x2000>>14 = 896 -> 895.
    // Frame 1: halfway between 4,096 and 12,288 is 8,192 at level 28,672: 7,168.
    // Frame 2: 12,288 at the clamped level 0x7FFF: 12,287.
    const std::vector<short> expected{1790, 895, 7166, 3583, 12285, 6142, kUntouched, kUntouched};
    EXPECT_EQ(buffer, expected);
}

TEST_F(RenderedPlugin, ByteCountsBelowAFrameRenderNothingAndSevenRenderOne) {
    keyOnVoiceZero();
    std::vector<short> buffer(4, kUntouched);
    render(buffer, 3);
    EXPECT_EQ(buffer, (std::vector<short>{kUntouched, kUntouched, kUntouched, kUntouched}));
    render(buffer, 7);
    EXPECT_EQ(buffer, (std::vector<short>{1790, 895, kUntouched, kUntouched}));
}

TEST_F(RenderedPlugin, TheRegisteredCallbackHearsTheVoiceReachTheIrqAddress) {
    keyOnVoiceZero();
    write(address(H_SPUirqAddr), kSampleBlock);
    write(address(H_SPUctrl), kControlIrqEnable);
    callbacks = 0;
    std::vector<short> buffer(2 * 4);
    render(buffer, 4);
    EXPECT_EQ(callbacks, 0);   // no callback yet: the hit waits
    get<void(void (*)())>("SPUregisterCallback")(countCallback);
    render(buffer, 4 * 4);
    EXPECT_EQ(callbacks, 1);   // once: the IRQ flag stays set until acknowledged
    // The status register shows the raised flag (bit 6).
    const auto read = get<unsigned short(unsigned long)>("SPUreadRegister");
    EXPECT_EQ(read(address(kStatus)) & 0x0040, 0x0040);
}

TEST_F(RenderedPlugin, ANullCallbackUnregistersAndTheNextRegistrationHearsTheWaitingHit) {
    const auto registerCallback = get<void(void (*)())>("SPUregisterCallback");
    write(address(H_SPUirqAddr), kSampleBlock);
    write(address(H_SPUctrl), kControlIrqEnable);
    registerCallback(countCallback);
    callbacks = 0;
    std::vector<short> buffer(2);
    // Four DMA words ending at the IRQ address: one hit, heard in the next frame.
    std::vector<unsigned short> words(4, 0);
    const auto dmaHit = [&] {
        write(address(kTransferAddress), kSampleBlock - 1);
        get<void(unsigned short*, int)>("SPUwriteDMAMem")(words.data(), 4);
    };
    dmaHit();
    render(buffer, 4);
    EXPECT_EQ(callbacks, 1);

    registerCallback(nullptr);
    write(address(H_SPUctrl), 0x0000);   // acknowledge
    write(address(H_SPUctrl), kControlIrqEnable);
    dmaHit();
    render(buffer, 4);
    EXPECT_EQ(callbacks, 1);
    registerCallback(countCallback);
    render(buffer, 4);
    EXPECT_EQ(callbacks, 2);
}

} // namespace
