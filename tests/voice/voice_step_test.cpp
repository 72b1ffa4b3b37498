/*
 * Steps single voices through ADPCM blocks written into a test chip and checks samples, addresses,
 * flags and IRQ hits. A case writes its blocks and start address first, then calls keyOn, which
 * reads the first block's flags and starts the envelope; holdUnityLevel comes after that, or the
 * key on would undo it. Each step plays at the current position, advances it by the pitch and, at
 * the block's end, applies the leaving and entering rules, which the last two suites call
 * directly. The IRQ address, hit count and noise state live in chip.ctx, shared by the voices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/test_chip.h"
#include "voice/block_loop.h"
#include "voice/voice.h"

namespace quorvel {
namespace {

using test::TestChip;

constexpr int32_t kFarAway = 0x7000;   // an IRQ address no test block uses

// Filter 0, shift 12: each nibble decodes to itself, so samples are easy to read.
void putRamp(TestChip& chip, int32_t block, uint8_t flags, int8_t first) {
    int8_t nibbles[28];
    // Wraps within the signed nibble range -8 to 7: from first = 3 the samples run 3, 4, 5, 6, 7,
    // -8, -7 and so on.
    for (int i = 0; i < 28; ++i) nibbles[i] = static_cast<int8_t>(((first + i + 8) & 15) - 8);
    chip.putBlock(block, 0, 12, flags, nibbles);
}

// Envelope level 0x8000 with rate 127: active, never moving, output = sample.
void holdUnityLevel(Voice& v) {
    v.envelope.phase = kPhaseSustain;
    v.envelope.stepper.set(0, 0, 127);
    // Output is sample * level >> 15, so 0x8000 is exactly 1. With 0x7FFF, a sample of 28672 would
    // come out as 28671.
    v.envelope.stepper.level = 0x8000;
}

struct VoiceStepTest : ::testing::Test {
    VoiceStepTest() { chip.ctx.irqAddress = kFarAway; }

    Voice& voice(int n) { return chip.spu->voices[n]; }

    // A silent voice leaves outputSample as it was, so its entries here repeat the last value
    // instead of reading 0.
    std::vector<int32_t> play(Voice& v, int samples) {
        std::vector<int32_t> out;
        for (int n = 0; n < samples; ++n) {
            v.step(chip.ctx);
            out.push_back(v.outputSample);
        }
        return out;
    }

    // Voice IRQ hits of each sample, zeroed after each as the Mixer does.
    std::vector<int32_t> hits(Voice& v, int samples) {
        std::vector<int32_t> perSample;
        for (int n = 0; n < samples; ++n) {
            chip.ctx.voiceIrqHits = 0;
            v.step(chip.ctx);
            perSample.push_back(chip.ctx.voiceIrqHits);
        }
        return perSample;
    }

    TestChip chip;
};

// The envelope steps before it scales the sample, so the first output is not 0. At rate 0 the
// level goes 14336, 28672, then stops at 0x7FFF, giving 12544, 25088 and 28671.
TEST_F(VoiceStepTest, FirstSampleAfterKeyOnIsSample0ScaledByTheFirstEnvelopeStep) {
    chip.putBlock(0x100, 0, 0, 0, 7);   // every sample 28672
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.pitch = 4096;
    v.envelope.writeWord1(0x000F);   // attack rate 0, linear
    v.keyOn(chip.ctx);
    EXPECT_EQ(play(v, 3), (std::vector<int32_t>{(28672 * 14336) >> 15, (28672 * 28672) >> 15, (28672 * 0x7FFF) >> 15}));
}

TEST_F(VoiceStepTest, Pitch4096PlaysEachBlockIn28SamplesAcrossTheBoundary) {
    putRamp(chip, 0x100, 0, -8);
    putRamp(chip, 0x102, 0, 3);
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.pitch = 4096;
    v.keyOn(chip.ctx);
    holdUnityLevel(v);
    std::vector<int32_t> expected;
    for (int first : {-8, 3})
        for (int i = 0; i < 28; ++i) expected.push_back(((first + i + 8) & 15) - 8);
    EXPECT_EQ(play(v, 56), expected);
    // The key on starts at position 4096, so the first block is left in step 27 and the second 28
    // steps later, in step 55. After 56 samples the voice is already in the third block.
    EXPECT_EQ(v.currentBlock, 0x104);
}

// From position 4096, fourteen steps of 8192 reach 118784, which is 4096 past the block's end at
// 28 * 4096. The second block therefore starts on its sample 0 as well.
TEST_F(VoiceStepTest, Pitch8192PlaysEverySecondSample) {
    putRamp(chip, 0x100, 0, -8);
    putRamp(chip, 0x102, 0, 3);
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.pitch = 8192;
    v.keyOn(chip.ctx);
    holdUnityLevel(v);
    std::vector<int32_t> expected;
    for (int first : {-8, 3})
        for (int i = 0; i < 28; i += 2) expected.push_back(((first + i + 8) & 15) - 8);
    EXPECT_EQ(play(v, 28), expected);
}

TEST_F(VoiceStepTest, InterpolationRoundsDown) {
    int8_t nibbles[28] = {0, -1, 5, 2};
    chip.putBlock(0x100, 0, 12, 0, nibbles);
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.pitch = 2048;
    v.keyOn(chip.ctx);
    // At pitch 2048 every second output lies midway between two samples. Halfway from 0 to -1 is
    // -0.5 and must give -1, where rounding toward zero would give 0.
    holdUnityLevel(v);
    // 0, halfway to -1, -1, halfway to 5, 5, halfway to 2 (3.5).
    EXPECT_EQ(play(v, 6), (std::vector<int32_t>{0, -1, -1, 2, 5, 3}));
}

struct StepCase {
    int32_t pitch;
    int32_t previousOutput;
    int voice;   // 0 has no previous voice
    int32_t expectedStep;
};

class EffectiveStep : public VoiceStepTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(EffectiveStep, BendsByThePreviousOutputAndCapsAt0x3FFF) {
    const StepCase c = GetParam();
    Voice& v = voice(c.voice);
    // The previous voice is not stepped in this case; its output is simply planted for the
    // modulation to read.
    if (c.voice > 0) voice(c.voice - 1).outputSample = c.previousOutput;
    v.pitch = c.pitch;
    v.pitchModulation = 1;
    // Starting from 0 makes the position after one step equal to the step itself.
    v.position = 0;
    v.step(chip.ctx);   // silent: only the position moves
    EXPECT_EQ(v.position, c.expectedStep);
}

// An output of 16384 bends pitch 4096 by 2040 either way: 6136 when positive, 2056 when negative.
// Voice 0 ignores its modulation flag because no voice precedes it, and every result stays within
// 0 to 0x3FFF.
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveStep,
                         ::testing::Values(StepCase{4096, 16384, 1, 6136}, StepCase{4096, 0, 1, 4096},
                                           StepCase{4096, -16384, 5, 2056}, StepCase{4096, 16384, 0, 4096},
                                           StepCase{0x3000, 16384, 1, 0x3FFF}, StepCase{0x5000, 0, 1, 0x3FFF},
                                           StepCase{0xFFFF, 0, 2, 0x3FFF},
                                           // Only reachable with an envelope level written above
                                           // 0x7FFF: held at 0 instead of stepping backwards.
                                           StepCase{0x8000, 65535, 1, 0},
                                           // A negative stored pitch: no register write makes one,
                                           // but the step still never runs backwards.
                                           StepCase{-12, 0, 1, 0}));

// The carrier has to be stepped first: the modulated voice reads whatever outputSample holds at
// that moment. The carrier's pitch of 0 keeps it on the sample 16384, so the step is the 6136 of
// the table above.
TEST_F(VoiceStepTest, ModulationReadsThePreviousVoicesOutputOfTheSameSample) {
    chip.putBlock(0x100, 0, 0, 0, 4);   // 16384
    Voice& carrier = voice(0);
    carrier.startAddress = 0x100;
    carrier.keyOn(chip.ctx);
    holdUnityLevel(carrier);
    Voice& modulated = voice(1);
    modulated.pitch = 4096;
    modulated.pitchModulation = 1;
    carrier.step(chip.ctx);
    modulated.step(chip.ctx);
    EXPECT_EQ(modulated.position, 6136);
}

TEST_F(VoiceStepTest, OneBlockSampleWithFlags1EndsSilentlyAndWalksOnFromTheRepeatAddress) {
    chip.putBlock(0x200, 0, 0, kFlagEnd, 2);
    Voice& v = voice(3);
    v.startAddress = 0x200;
    // Odd on purpose: blocks start at even addresses, so leaving the block must clear bit 0 in the
    // voice's current block and in the stored repeat address alike.
    v.repeatAddress = 0x301;
    v.pitch = 4096;
    v.envelope.writeWord1(0x000F);
    v.keyOn(chip.ctx);
    EXPECT_EQ(v.endFlag, 1);   // raised by the key on itself
    // Moved here only after the key on, so the hit counted below comes from entering block 0x300.
    chip.ctx.irqAddress = 0x300;
    const std::vector<int32_t> out = play(v, 27);
    EXPECT_NE(out[25], 0);
    EXPECT_EQ(out[26], 0);   // silenced in the sample the block is left
    EXPECT_EQ(v.envelope.phase, kPhaseOff);
    EXPECT_EQ(v.envelope.stepper.level, 0);
    EXPECT_EQ(v.envelope.stepper.rate, 127);
    EXPECT_EQ(v.currentBlock, 0x300);
    EXPECT_EQ(v.repeatAddress, 0x300);
    EXPECT_EQ(v.irqMark, 1);
    EXPECT_EQ(chip.ctx.voiceIrqHits, 1);
    // Silent but still walking, and still meeting the IRQ address.
    EXPECT_EQ(hits(v, 3), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(v.outputSample, 0);
}

// The repeat bit has no effect without the end bit, so the voice goes on to 0xFFFE + 2, which
// wraps to 0, and not to 0x1234. Slot 0 of a decoded block carries the last sample of the block
// before it, and that is what sample 27 plays.
TEST_F(VoiceStepTest, BlocksWithoutEndBitPlayOnAndWrapFrom0xFFFETo0) {
    chip.putBlock(0xFFFE, 0, 0, kFlagRepeat, 1);
    chip.putBlock(0x0000, 0, 0, kFlagLoopStart, -1);
    Voice& v = voice(0);
    v.startAddress = 0xFFFE;
    v.repeatAddress = 0x1234;
    v.pitch = 4096;
    v.keyOn(chip.ctx);
    holdUnityLevel(v);
    const std::vector<int32_t> out = play(v, 29);
    EXPECT_EQ(v.currentBlock, 0);
    EXPECT_EQ(v.repeatAddress, 0);   // loop start entered at block 0
    EXPECT_EQ(out[27], 4096);        // last sample of 0xFFFE through slot 0
    EXPECT_EQ(out[28], -4096);       // first sample of block 0
}

TEST_F(VoiceStepTest, SilentVoiceWrapsWithoutDecoding) {
    chip.putBlock(0x0000, 0, 0, 0, 3);
    Voice& v = voice(0);
    v.currentBlock = 0xFFFE;
    v.position = Voice::kBlockEnd - 10;
    v.pitch = 20;
    v.step(chip.ctx);
    EXPECT_EQ(v.currentBlock, 0);
    // The overshoot is kept: 10 short of the end plus a step of 20 leaves 10 in the next block.
    EXPECT_EQ(v.position, 10);
    // Block 0 would decode to 12288 here, so a 0 shows that its samples were not decoded.
    EXPECT_EQ(v.block.slots[1], 0);
}

TEST_F(VoiceStepTest, SilentVoiceKeepsItsStateAndClearsItsIrqMark) {
    Voice& v = voice(0);
    v.outputSample = 55;
    v.irqMark = 1;
    v.volumeLeft.write(0x8000);   // sweep that would rise if stepped
    // Release at level 0 counts as silent. Attack at level 0 does not, as a later case shows.
    v.envelope.phase = kPhaseRelease;
    v.envelope.stepper.set(1, 0, 0);
    const int32_t counter = v.envelope.stepper.counter;
    v.pitch = 100;
    v.step(chip.ctx);
    EXPECT_EQ(v.irqMark, 0);
    EXPECT_EQ(v.outputSample, 55);
    EXPECT_EQ(v.volumeLeft.currentVolume, 0);
    EXPECT_EQ(v.volumeLeft.stepper.level, 0);
    EXPECT_EQ(v.envelope.stepper.counter, counter);
    EXPECT_EQ(v.position, 100);
}

// The counterpart of the silent case above: one step at rate 0 raises each sweep's level to 14336,
// so the volumes become 7168 and -7168.
TEST_F(VoiceStepTest, ActiveVoiceStepsBothVolumes) {
    chip.putBlock(0x100, 0, 0, 0, 1);
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.keyOn(chip.ctx);
    holdUnityLevel(v);
    v.volumeLeft.write(0x8000);            // sweep up, rate 0
    v.volumeRight.write(0x8000 | 0x1000);  // same, negative phase
    v.step(chip.ctx);
    EXPECT_EQ(v.volumeLeft.currentVolume, 7168);
    EXPECT_EQ(v.volumeRight.currentVolume, -7168);
}

TEST_F(VoiceStepTest, AttackAtLevel0KeepsTheVoiceActive) {
    chip.putBlock(0x100, 0, 0, 0, 1);
    chip.putBlock(0x102, 0, 0, 0, 2);
    Voice& v = voice(0);
    v.startAddress = 0x100;
    v.pitch = 4096;
    v.envelope.writeWord1(0x7F00);   // attack rate 127: stays at 0
    v.keyOn(chip.ctx);
    v.irqMark = 1;
    play(v, 30);
    EXPECT_EQ(v.irqMark, 1);   // only a silent voice clears it each sample
    EXPECT_EQ(v.currentBlock, 0x102);
    // Slot 0 is the last sample of block 0x100 (1 << 12) and slot 1 the first of 0x102 (2 << 12).
    // An active voice has to decode even at level 0, because the level may rise later.
    EXPECT_EQ(v.block.slots[0], 4096);   // decoded at the block change
    EXPECT_EQ(v.block.slots[1], 8192);
}

TEST_F(VoiceStepTest, NoiseVoicesPlayTheSharedNoiseValueAndStillWalk) {
    chip.putBlock(0x100, 0, 0, kFlagEnd | kFlagRepeat, 7);
    // The upper half, 0xC001, is -16383 as a signed value. Stepping a voice does not clock the
    // noise, so both voices read the same value.
    chip.ctx.noise.shiftRegister = static_cast<int32_t>(0xC0010000u);   // value -16383
    for (int n : {4, 9}) {
        Voice& v = voice(n);
        v.startAddress = 0x100;
        v.repeatAddress = 0x100;
        // From 4096, seven steps of 16383 reach 118777 and pass the block's end, so eight samples
        // contain exactly one loop.
        v.pitch = 0x3FFF;
        v.noise = 1;
        v.keyOn(chip.ctx);
        holdUnityLevel(v);
        EXPECT_EQ(play(v, 8).back(), -16383);
        EXPECT_EQ(v.currentBlock, 0x100);   // looped at the repeat address
        EXPECT_EQ(v.endFlag, 1);
    }
}

// With pitch 0 the voice never leaves the block, and the hit is raised again in each sample, not
// just on entry. The mark is cleared at the start of a silent step and set again by the hit.
TEST_F(VoiceStepTest, SilentVoiceWithPitch0InTheIrqBlockHitsEverySample) {
    Voice& v = voice(0);
    v.currentBlock = 0x500;
    chip.ctx.irqAddress = 0x500;
    EXPECT_EQ(hits(v, 4), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(v.irqMark, 1);
}

TEST_F(VoiceStepTest, IrqAtTheSecondHalfOfABlockHitsOnceWhenLeavingIt) {
    Voice& v = voice(0);
    v.currentBlock = 0x500;
    v.pitch = 4096;
    v.position = 4096;
    // Blocks span two address units, so 0x501 is the second half of block 0x500. It is not met
    // while the voice walks inside the block.
    chip.ctx.irqAddress = 0x501;
    const std::vector<int32_t> perSample = hits(v, 60);
    std::vector<int32_t> expected(60, 0);
    // Position 4096 plus 27 steps of 4096 reaches the end at 28 * 4096, so the hit falls in the
    // 27th sample, index 26.
    expected[26] = 1;
    EXPECT_EQ(perSample, expected);
    EXPECT_EQ(v.currentBlock, 0x504);
}

// A sample looping on one block with flags 7 at the IRQ address.
struct Flag7Case {
    // With force set, looping on a block with flags 7 adds one hit, but only for a voice that an
    // IRQ hit has marked. That is why the far address gives 0 even with force on.
    int32_t force;
    int32_t irqAddress;
    int32_t hitsAtTheLoop;
};

class Flag7Loop : public VoiceStepTest, public ::testing::WithParamInterface<Flag7Case> {};

TEST_P(Flag7Loop, ForceFlag7AddsOneHitPerMark) {
    const Flag7Case c = GetParam();
    chip.applied.forceFlag7 = c.force;
    chip.putBlock(0x400, 0, 0, kFlagEnd | kFlagRepeat | kFlagLoopStart, 1);
    Voice& v = voice(0);
    v.startAddress = 0x400;
    v.pitch = 4096;
    v.keyOn(chip.ctx);
    holdUnityLevel(v);
    // The case never sets a repeat address: the key on takes it from the loop start flag of the
    // first block.
    EXPECT_EQ(v.repeatAddress, 0x400);
    chip.ctx.irqAddress = c.irqAddress;
    const std::vector<int32_t> perSample = hits(v, 27 + 28);
    // An address in the first half hits in every sample spent in the block; one in the second half
    // hits only when the block is left.
    const int32_t inBlock = c.irqAddress == 0x400 ? 1 : 0;
    for (int n = 0; n < 27 + 28; ++n) {
        // The first pass starts at slot 1 and takes 27 samples. Later passes start at slot 0 and
        // take 28, so the loops fall at 26 and 54.
        const bool loop = n == 26 || n == 26 + 28;
        EXPECT_EQ(perSample[n], loop ? c.hitsAtTheLoop : inBlock) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Flag7Loop,
                         ::testing::Values(Flag7Case{0, 0x400, 1}, Flag7Case{1, 0x400, 2}, Flag7Case{1, kFarAway, 0},
                                           // Second-half hit marks the voice, then the loop adds one.
                                           Flag7Case{1, 0x401, 2}, Flag7Case{0, 0x401, 1}));

// Leaving a block: flags of the block just finished.
struct LeavingCase {
    uint8_t flags;
    int32_t nextBlock;
    bool silenced;
};

class LeavingBlockRule : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(LeavingBlockRule, PicksTheNextBlock) {
    TestChip chip;
    Voice& v = chip.spu->voices[0];
    v.currentBlock = 0x200;
    // An odd address again: a jump must land on 0x810, not 0x811.
    v.repeatAddress = 0x0811;
    // An audible voice to begin with, so that being silenced shows in both the phase and the
    // level.
    holdUnityLevel(v);
    applyLeavingBlockRule(v, GetParam().flags, chip.ctx);
    EXPECT_EQ(v.currentBlock, GetParam().nextBlock);
    EXPECT_EQ(v.envelope.phase, GetParam().silenced ? kPhaseOff : kPhaseSustain);
    EXPECT_EQ(v.envelope.stepper.level, GetParam().silenced ? 0 : 0x8000);
}

// The end bit (1) decides on the jump, and the repeat bit (2) decides whether the voice survives
// it: flags 1 and 5 jump and silence, 3 and 7 jump and play on. Without the end bit the next block
// is 0x200 + 2, whatever the other bits say.
INSTANTIATE_TEST_SUITE_P(Flags, LeavingBlockRule,
                         ::testing::Values(LeavingCase{0, 0x202, false}, LeavingCase{2, 0x202, false},
                                           LeavingCase{4, 0x202, false}, LeavingCase{6, 0x202, false},
                                           LeavingCase{1, 0x810, true}, LeavingCase{5, 0x810, true},
                                           LeavingCase{3, 0x810, false}, LeavingCase{7, 0x810, false}));

// Entering a block: flags of the new current block.
struct EnteringCase {
    uint8_t flags;
    int32_t repeatAddress;
    int32_t endFlag;
};

class EnteringBlockRule : public ::testing::TestWithParam<EnteringCase> {};

TEST_P(EnteringBlockRule, MarksLoopStartAndEnd) {
    // A bare voice is enough here, since this rule takes nothing but the voice and the flags.
    Voice v;
    v.currentBlock = 0x300;
    v.repeatAddress = 0x40;
    v.endFlag = 0;
    applyEnteringBlockRule(v, GetParam().flags);
    EXPECT_EQ(v.repeatAddress, GetParam().repeatAddress);
    EXPECT_EQ(v.endFlag, GetParam().endFlag);
}

// Loop start (4) copies the current block, 0x300, into the repeat address, and end (1) raises the
// end flag. The two act independently, and the repeat bit (2) changes neither.
INSTANTIATE_TEST_SUITE_P(Flags, EnteringBlockRule,
                         ::testing::Values(EnteringCase{0, 0x40, 0}, EnteringCase{2, 0x40, 0},
                                           EnteringCase{4, 0x300, 0}, EnteringCase{6, 0x300, 0},
                                           EnteringCase{5, 0x300, 1}, EnteringCase{7, 0x300, 1},
                                           EnteringCase{1, 0x40, 1}, EnteringCase{3, 0x40, 1}));

} // namespace
} // namespace quorvel
