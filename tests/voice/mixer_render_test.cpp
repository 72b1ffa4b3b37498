// Mixer::render: frames straight into the caller's buffer, started or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/registers.h"
#include "mixer_fixture.h"

namespace quorvel::test {
namespace {

using namespace reg;

int callbacks = 0;
void countCallback() { ++callbacks; }

constexpr int16_t kUntouched = 0x5555;

// A silent voice walking from block 0xFFE at pitch 11,000 enters block
// 0x1000 in frame 10 (11 * 11,000 >= 0x1C000 > 10 * 11,000).
void raiseInterruptInFrameTen(TestChip& chip) {
    chip.write(address(H_SPUirqAddr), 0x1000);
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    chip.spu->voices[0].currentBlock = 0xFFE;
    chip.spu->voices[0].pitch = 11000;
}

TEST(MixerRender, AnInterruptInFrameTenUnderWaitForCpuEndsTheCallAfterElevenFrames) {
    MixerRig rig;   // never started: rendering does not need it
    rig.chip.applied.waitForCpu = 1;
    raiseInterruptInFrameTen(rig.chip);
    callbacks = 0;
    rig.mixer.irqCallback = countCallback;
    std::vector<Frame> frames(100, Frame{kUntouched, kUntouched});
    EXPECT_EQ(rig.mixer.render(frames.data(), 100), 11);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(rig.mixer.waitingForCpu);
    EXPECT_EQ(rig.chip.spu->sampleCounter, 11);
    EXPECT_EQ(frames[10].left, 0);
    EXPECT_TRUE(std::all_of(frames.begin() + 11, frames.end(),
                            [](const Frame& f) { return f.left == kUntouched && f.right == kUntouched; }));
    // waitingForCpu does not hold a render back: the next call runs in full.
    EXPECT_EQ(rig.mixer.render(frames.data(), 100), 100);
}

TEST(MixerRender, WithoutWaitForCpuTheInterruptDoesNotShortenTheCall) {
    MixerRig rig;
    raiseInterruptInFrameTen(rig.chip);
    callbacks = 0;
    rig.mixer.irqCallback = countCallback;
    std::vector<Frame> frames(100);
    EXPECT_EQ(rig.mixer.render(frames.data(), 100), 100);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(rig.mixer.waitingForCpu);
}

TEST(MixerRender, LeavesCyclesAndStagedFramesAlone) {
    MixerRig rig;
    rig.start();
    rig.mixer.advance(10 * 768 + 5, 0);
    std::vector<Frame> frames(50);
    EXPECT_EQ(rig.mixer.render(frames.data(), 50), 50);
    EXPECT_EQ(rig.mixer.render(frames.data(), 0), 0);
    EXPECT_EQ(rig.mixer.pendingFrames, 10);
    EXPECT_EQ(rig.mixer.cycleAccumulator, 5);
    EXPECT_TRUE(rig.device.locks.empty());
    EXPECT_EQ(rig.chip.spu->sampleCounter, 60);
}

} // namespace
} // namespace quorvel::test
