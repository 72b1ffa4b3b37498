// mixFrame: the per-sample sum, the capture buffers and interrupt delivery.
#include <gtest/gtest.h>

#include <string>

#include "core/registers.h"
#include "support/irq_delivery.h"
#include "support/test_chip.h"
#include "voice/adsr_envelope.h"
#include "voice/mix_frame.h"

namespace quorvel::test {
namespace {

using namespace reg;

constexpr int32_t kSampleBlock = 0x200;   // byte 0x1000, clear of the capture area

int callbacks = 0;
void countCallback() { ++callbacks; }


// Keys the voices on at a block whose every sample is 28,672 (nibble 7,
// shift 0) and holds their envelopes at full level, so each voice's output
// is 28,672 * 0x7FFF >> 15 = 28,671 from the first frame on.
void keyOnLoud(TestChip& chip, uint16_t voiceBits, uint16_t volumeLeft, uint16_t volumeRight) {
    chip.putBlock(kSampleBlock, 0, 0, 0, 7);
    for (int v = 0; v < SPU::kVoices; ++v) {
        if (!(voiceBits >> v & 1)) continue;
        chip.write(voiceAddress(v, kVolumeLeft), volumeLeft);
        chip.write(voiceAddress(v, kVolumeRight), volumeRight);
        chip.write(voiceAddress(v, kPitch), 0x1000);
        chip.write(voiceAddress(v, kStartAddress), kSampleBlock);
    }
    chip.write(address(kKeyOnLow), voiceBits);
    for (int v = 0; v < SPU::kVoices; ++v) {
        if (!(voiceBits >> v & 1)) continue;
        AdsrEnvelope& e = chip.spu->voices[v].envelope;
        e.phase = kPhaseSustain;
        e.stepper.decreasing = 0;
        e.stepper.exponential = 0;
        e.stepper.rate = 127;   // never steps
        e.stepper.level = 0x7FFF;
    }
}

TEST(MixFrame, FiveLoudVoicesClampInsteadOfWrappingTheMainVolumeProduct) {
    TestChip chip;
    // Left +0x3FFF, right -0x4000: 5 * 28,669 = 143,345 and 5 * -28,671
    // = -143,355, both beyond 32 bits once multiplied by 0x3FFF.
    keyOnLoud(chip, 0x1F, 0x3FFF, 0x4000);
    chip.write(address(kMainVolumeLeft), 0x3FFF);
    chip.write(address(kMainVolumeRight), 0x3FFF);
    Delivery d;
    Frame f{};
    EXPECT_FALSE(mixFrame(*chip.spu, d.line(), f));
    EXPECT_EQ(f.left, 32767);
    EXPECT_EQ(f.right, -32768);
    EXPECT_EQ(chip.spu->sampleCounter, 1);
    // Voices 1 and 3 land in their capture buffers at offset 0.
    EXPECT_EQ(chip.ramWord(0x800), 28671);
    EXPECT_EQ(chip.ramWord(0xC00), 28671);
    EXPECT_EQ(chip.spu->captureOffset, 2);
}

TEST(MixFrame, ReverbVolumeScalesOnlyTheReturn) {
    TestChip chip;
    chip.applied.reverbType = 5;   // selects no engine: the sends come back unchanged
    keyOnLoud(chip, 0x01, 0x1000, 0x1000);
    chip.write(address(kReverbOnLow), 0x0001);
    chip.write(address(kReverbVolumeLeft), 0x4000);
    chip.write(address(kMainVolumeLeft), 0x3FFF);
    chip.write(address(kMainVolumeRight), 0x4000);   // -0x4000: inverts
    Delivery d;
    Frame f{};
    mixFrame(*chip.spu, d.line(), f);
    // dry = 28,671 * 0x1000 >> 14 = 7,167; return = 7,167 * 0x4000 >> 15 = 3,583.
    EXPECT_EQ(f.left, (10750 * 16383) >> 14);
    // No reverb volume on the right: only the dry sum, inverted.
    EXPECT_EQ(f.right, -7167);
}

TEST(MixFrame, TwoConditionsInOneFrameGiveOneCallbackAndASetFlagCountsNoMore) {
    TestChip chip;
    keyOnLoud(chip, 0x03, 0x1000, 0x1000);
    chip.write(address(H_SPUirqAddr), kSampleBlock);   // both voices sit in this block
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    callbacks = 0;
    Delivery d{countCallback};
    Frame f{};
    mixFrame(*chip.spu, d.line(), f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(chip.spu->irqFlag, 1);
    EXPECT_EQ(d.pending, 0);
    mixFrame(*chip.spu, d.line(), f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(chip.ctx.voiceIrqHits, 0);
}

TEST(MixFrame, HitsWithoutACallbackWaitForTheFirstFrameAfterRegistration) {
    TestChip chip;
    keyOnLoud(chip, 0x03, 0x1000, 0x1000);
    chip.write(address(H_SPUirqAddr), kSampleBlock);
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    Delivery d;
    Frame f{};
    mixFrame(*chip.spu, d.line(), f);
    EXPECT_EQ(d.pending, 2);
    EXPECT_EQ(chip.spu->irqFlag, 1);
    callbacks = 0;
    d.callback = countCallback;
    mixFrame(*chip.spu, d.line(), f);
    mixFrame(*chip.spu, d.line(), f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(d.pending, 0);
}

TEST(MixFrame, ACallbackUnderWaitForCpuStopsTheCallerAndMarksTheMixerWaiting) {
    TestChip chip;
    chip.applied.waitForCpu = 1;
    keyOnLoud(chip, 0x01, 0x1000, 0x1000);
    chip.write(address(H_SPUirqAddr), kSampleBlock);
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    callbacks = 0;
    Delivery d{countCallback};
    Frame f{};
    EXPECT_TRUE(mixFrame(*chip.spu, d.line(), f));
    EXPECT_TRUE(d.waiting);
    EXPECT_EQ(callbacks, 1);
}

TEST(MixFrame, CaptureOffsetWrapsEvery512FramesAndMeetsTheIrqAddressOnce) {
    TestChip chip;
    chip.write(address(H_SPUirqAddr), 0x80);   // byte 0x400: the CD-right capture at offset 0
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    callbacks = 0;
    Delivery d{countCallback};
    Frame f{};
    std::vector<int> raisedAt;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 1024; ++frame) {
        const int before = callbacks;
        mixFrame(*chip.spu, d.line(), f);
        if (callbacks != before) raisedAt.push_back(frame);
        chip.spu->irqFlag = 0;   // the host's acknowledgement, every frame
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(raisedAt, (std::vector<int>{0, 512}));
    EXPECT_EQ(chip.spu->captureOffset, 0);
    EXPECT_EQ(log, "SPU IRQ: 0080 (00000400)\nSPU IRQ: 0080 (00000400)\n");
}

} // namespace
} // namespace quorvel::test
