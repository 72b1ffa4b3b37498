// An interrupt callback that calls back into the Mixer, as a host's handler
// may through the exports (the lock is re-entrant): the nested call mixes
// nothing, so it can neither recurse nor reuse the staging buffer, and the
// cycles it brings wait for the next advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/registers.h"
#include "mixer_fixture.h"

namespace quorvel::test {
namespace {

using namespace reg;

constexpr int32_t kCyclesPerFrame = 768;
constexpr int16_t kUntouched = 0x5555;

// The handler of the running case, what it does from inside the callback,
// and how deep the callbacks nest. A nested call past depth 3 is not made, so
// a Mixer that recurses fails the case instead of overflowing the stack.
struct Handler {
    MixerRig* rig = nullptr;
    std::function<void(MixerRig&)> body;
    int depth = 0;
    int deepest = 0;
    int calls = 0;
};
Handler handler;

void onInterrupt() {
    ++handler.calls;
    handler.deepest = std::max(handler.deepest, ++handler.depth);
    // What a game's handler does first: acknowledge (bit 6 clear), re-arm.
    handler.rig->chip.write(address(H_SPUctrl), 0);
    handler.rig->chip.write(address(H_SPUctrl), kControlIrqEnable);
    if (handler.depth <= 3) handler.body(*handler.rig);
    --handler.depth;
}

// Voice 0 rests (pitch 0) on the block at the IRQ address: every frame in
// which the IRQ flag is clear raises the interrupt again.
class MixerReentry : public testing::Test {
protected:
    void SetUp() override {
        rig.chip.write(address(H_SPUirqAddr), 0x0200);
        rig.chip.write(address(H_SPUctrl), kControlIrqEnable);
        rig.chip.spu->voices[0].currentBlock = 0x0200;
        handler = Handler{&rig, nullptr, 0, 0, 0};
        rig.mixer.irqCallback = onInterrupt;
        rig.start();
        rig.device.position = static_cast<uint32_t>(rig.mixer.writeCursor + 8192) % 16384;
    }
    void TearDown() override { handler = Handler{}; }

    MixerRig rig;
};

// UpdateBeforeRegisterAccess: the handler's acknowledging read asks for one
// sample first.
TEST_F(MixerReentry, AReadThatMixesASampleFromTheCallbackDoesNotRecurse) {
    handler.body = [](MixerRig& r) { r.mixer.advance(0, 1); };
    rig.mixer.advance(10 * kCyclesPerFrame, 0);
    EXPECT_EQ(handler.deepest, 1);
    EXPECT_EQ(handler.calls, 10);   // one per frame: each acknowledged, each raised again
    EXPECT_EQ(rig.chip.spu->sampleCounter, 10);
    EXPECT_EQ(rig.mixer.pendingFrames, 10);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 0);
}

// SPUasync and SPUupdate from the handler: their cycles are kept, not mixed
// into the staging buffer that the outer advance is filling.
TEST_F(MixerReentry, CyclesGivenFromTheCallbackWaitForTheNextAdvance) {
    handler.body = [](MixerRig& r) { r.mixer.advance(200 * kCyclesPerFrame, 0); };
    rig.mixer.advance(200 * kCyclesPerFrame, 0);
    EXPECT_EQ(handler.deepest, 1);
    EXPECT_EQ(rig.chip.spu->sampleCounter, 200);
    EXPECT_EQ(rig.mixer.pendingFrames, 200);
    EXPECT_LE(rig.mixer.pendingFrames, Mixer::kStagingFrames);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 200 * 200 * kCyclesPerFrame);

    // The next advance takes them up, as far as the device has room.
    handler.body = [](MixerRig&) {};
    rig.mixer.advance(kCyclesPerFrame, 0);
    EXPECT_EQ(rig.chip.spu->sampleCounter, 200 + 8192 - 200);
    EXPECT_EQ(rig.mixer.pendingFrames, 0);
}

TEST_F(MixerReentry, ARenderFromTheCallbackRendersNothing) {
    std::vector<Frame> hostBuffer(64, Frame{kUntouched, kUntouched});
    int rendered = -1;
    handler.body = [&](MixerRig& r) { rendered = r.mixer.render(hostBuffer.data(), 64); };
    std::vector<Frame> frames(5);
    EXPECT_EQ(rig.mixer.render(frames.data(), 5), 5);
    EXPECT_EQ(handler.deepest, 1);
    EXPECT_EQ(rendered, 0);
    EXPECT_EQ(rig.chip.spu->sampleCounter, 5);
    EXPECT_TRUE(std::all_of(hostBuffer.begin(), hostBuffer.end(),
                            [](const Frame& f) { return f.left == kUntouched && f.right == kUntouched; }));
}

// With SPUIRQWaitCPUAction, a handler that touches the chip from inside the
// callback (a DMA write here, as SPUwriteDMAMem clears the flag) has already
// answered: the Mixer must not go on holding half a buffer back.
TEST_F(MixerReentry, AnAnswerFromInsideTheCallbackEndsTheWaitForTheHost) {
    rig.chip.applied.waitForCpu = 1;
    handler.body = [](MixerRig& r) {
        const uint16_t words[4] = {1, 2, 3, 4};
        r.mixer.waitingForCpu = false;
        r.chip.spu->writeDmaMem(words, 4);
    };
    rig.mixer.advance(10 * kCyclesPerFrame, 0);
    EXPECT_EQ(handler.calls, 1);   // the interrupt still ends the batch
    EXPECT_EQ(rig.chip.spu->sampleCounter, 1);
    EXPECT_FALSE(rig.mixer.waitingForCpu);
    testing::internal::CaptureStdout();
    rig.mixer.advance(kCyclesPerFrame, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("WaitCPUAction"), std::string::npos);
}

} // namespace
} // namespace quorvel::test
