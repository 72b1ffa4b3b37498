/*
 * Drives a test chip through its register write path and checks the state decoded behind it:
 * voices, envelopes, volumes, noise clock, interrupt hits, log text and the raw value mirror. Each
 * test builds its own chip, so no state passes between tests. Within a test the order of writes
 * matters, because a key-on or a control write acts on what earlier writes stored. Some tests set
 * chip fields directly, to reach a state without the side effects of a register write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/registers.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;

// Returns what a single write printed, so a caller can compare whole log lines, with an empty
// string meaning silence. gtest allows one stdout capture at a time, so this must not be called
// while another capture is open.
std::string capture(TestChip& chip, uint32_t address, uint16_t value) {
    testing::internal::CaptureStdout();
    chip.write(address, value);
    return testing::internal::GetCapturedStdout();
}

TEST(KeyOn, KeysOnOnlyTheVoicesWhoseBitsAreSet) {
    TestChip chip;
    chip.write(address(kKeyOnLow), 0x0005);
    chip.write(address(kKeyOnHigh), 0xFF00);   // bits 8-15 name no voice
    for (int n = 0; n < SPU::kVoices; ++n) {
        const bool keyed = n == 0 || n == 2;
        EXPECT_EQ(chip.spu->voices[n].envelope.phase, keyed ? kPhaseAttack : kPhaseOff) << "voice " << n;
        // A chip starts with every end flag at 1 and key-on clears it, so the untouched voices
        // still read 1. The zeroed sound RAM matters here: a first block with its end bit set
        // would raise the flag again at once.
        EXPECT_EQ(chip.spu->voices[n].endFlag, keyed ? 0 : 1) << "voice " << n;
    }
}

TEST(KeyOn, HighRegisterKeysOnVoices16To23) {
    TestChip chip;
    chip.write(address(kKeyOnHigh), 0x0081);
    EXPECT_EQ(chip.spu->voices[16].envelope.phase, kPhaseAttack);
    EXPECT_EQ(chip.spu->voices[23].envelope.phase, kPhaseAttack);
    EXPECT_EQ(chip.spu->voices[17].envelope.phase, kPhaseOff);
}

TEST(KeyOn, StartAddress0101PlaysBlock0100) {
    TestChip chip;
    chip.putBlock(0x0100, 0, 0, 0, int8_t{1});
    // Addresses count 8-byte units and a block takes two of them, so the odd start 0x0101 is
    // rounded down to 0x0100. This neighbour, filled with 3 instead of 1, would give samples of
    // 12288 instead of 4096 if the address were rounded up.
    chip.putBlock(0x0102, 0, 0, 0, int8_t{3});
    chip.write(voiceAddress(4, kStartAddress), 0x0101);
    chip.write(address(kKeyOnLow), 1 << 4);
    const Voice& v = chip.spu->voices[4];
    EXPECT_EQ(v.currentBlock, 0x0100);
    EXPECT_EQ(v.position, 4096);
    // Nibble 1 with shift and filter 0 decodes to 1 << 12 = 4096. Slots 1 and 28 are the first and
    // last of the block's 28 samples.
    EXPECT_EQ(v.block.slots[1], 4096);
    EXPECT_EQ(v.block.slots[28], 4096);
}

TEST(KeyOn, StartsTheAttackFromLevelZeroKeepingTheCounter) {
    TestChip chip;
    Voice& v = chip.spu->voices[0];
    chip.write(voiceAddress(0, kAdsr1), 0x8F00 | 0x0A5);   // attack exp, rate 0x0F, decay 0xA, sustain 5
    // The level is made non-zero so that its return to 0 must come from the key-on. The counter
    // and irqMark are planted for the same purpose: the first must survive the key-on, the second
    // must be cleared.
    chip.write(voiceAddress(0, kEnvelopeLevel), 0x4000);
    v.envelope.stepper.counter = 1234;
    v.irqMark = 1;
    chip.write(address(kKeyOnLow), 1);
    EXPECT_EQ(v.envelope.phase, kPhaseAttack);
    EXPECT_EQ(v.envelope.stepper.decreasing, 0);
    EXPECT_EQ(v.envelope.stepper.exponential, 1);
    EXPECT_EQ(v.envelope.stepper.rate, 0x0F);
    EXPECT_EQ(v.envelope.stepper.level, 0);
    EXPECT_EQ(v.envelope.stepper.counter, 1234);
    EXPECT_EQ(v.irqMark, 0);
}

// Bit 2 of the block's flags makes the block the repeat address, bit 0 raises the end flag, and
// bit 1 changes neither. Flags 5, for example, give repeat 0x0200 and end flag 1.
struct FlagCase {
    uint8_t flags;
    int32_t repeat;
    int32_t endFlag;
};

class KeyOnFirstBlockFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(KeyOnFirstBlockFlags, SetRepeatAndEndFlag) {
    const FlagCase c = GetParam();
    TestChip chip;
    chip.putBlock(0x0200, 0, 0, c.flags, int8_t{0});
    chip.write(voiceAddress(1, kRepeatAddress), 0x1234);
    chip.write(voiceAddress(1, kStartAddress), 0x0200);
    chip.write(address(kKeyOnLow), 1 << 1);
    EXPECT_EQ(chip.spu->voices[1].repeatAddress, c.repeat);
    EXPECT_EQ(chip.spu->voices[1].endFlag, c.endFlag);
}

INSTANTIATE_TEST_SUITE_P(AllFlags, KeyOnFirstBlockFlags,
                         testing::Values(FlagCase{0, 0x1234, 0}, FlagCase{1, 0x1234, 1}, FlagCase{2, 0x1234, 0},
                                         FlagCase{3, 0x1234, 1}, FlagCase{4, 0x0200, 0}, FlagCase{5, 0x0200, 1},
                                         FlagCase{6, 0x0200, 0}, FlagCase{7, 0x0200, 1},
                                         FlagCase{0xFC, 0x0200, 0}));   // bits 3-7 unused

TEST(KeyOff, ReleasesFromTheCurrentLevel) {
    TestChip chip;
    Voice& v = chip.spu->voices[5];
    chip.write(voiceAddress(5, kAdsr2), 0x0020 | 7);   // release exponential, rate 7
    chip.write(voiceAddress(5, kEnvelopeLevel), 0x1000);
    v.irqMark = 1;
    chip.write(address(kKeyOffLow), 1 << 5);
    EXPECT_EQ(v.envelope.phase, kPhaseRelease);
    EXPECT_EQ(v.envelope.stepper.decreasing, 1);
    EXPECT_EQ(v.envelope.stepper.exponential, 1);
    // A release rate is scaled by 4 to become a step rate: 7 * 4 = 28.
    EXPECT_EQ(v.envelope.stepper.rate, 28);
    EXPECT_EQ(v.envelope.stepper.level, 0x1000);
    EXPECT_EQ(v.irqMark, 0);
    EXPECT_EQ(chip.spu->voices[4].envelope.phase, kPhaseOff);
}

TEST(KeyOff, HighRegisterReachesVoice23AndReleaseRate31GivesStepRate127) {
    TestChip chip;
    // 31 * 4 would be 124, but the top release rate is a special case that maps to 127.
    chip.write(voiceAddress(23, kAdsr2), 31);
    chip.write(address(kKeyOffHigh), 0x0080);
    EXPECT_EQ(chip.spu->voices[23].envelope.phase, kPhaseRelease);
    EXPECT_EQ(chip.spu->voices[23].envelope.stepper.rate, 127);
}

TEST(AdsrWrite, Word2DuringReleaseSetsTheReleaseStep) {
    TestChip chip;
    Voice& v = chip.spu->voices[0];
    chip.write(address(kKeyOnLow), 1);
    chip.write(address(kKeyOffLow), 1);
    // Key-on has set the level to 0, so the level is written after it. The two writes that follow
    // must retune the running step, 31 to 127 and 30 to 30 * 4 = 120, and leave this level alone.
    chip.write(voiceAddress(0, kEnvelopeLevel), 0x2222);
    chip.write(voiceAddress(0, kAdsr2), 31);
    EXPECT_EQ(v.envelope.stepper.rate, 127);
    chip.write(voiceAddress(0, kAdsr2), 30);
    EXPECT_EQ(v.envelope.stepper.rate, 120);
    EXPECT_EQ(v.envelope.stepper.level, 0x2222);
}

TEST(AdsrWrite, Word1DuringAttackChangesTheStepButNotTheLevel) {
    TestChip chip;
    Voice& v = chip.spu->voices[0];
    chip.write(address(kKeyOnLow), 1);
    chip.write(voiceAddress(0, kEnvelopeLevel), 0x0100);
    // 0xB2F3 splits into bit 15 = 1 (exponential attack), bits 8-14 = 0x32 (attack rate), bits 4-7
    // = 0xF (decay rate) and bits 0-3 = 3 (sustain level). Because the voice is in its attack, the
    // new rate and curve also reach the running stepper.
    chip.write(voiceAddress(0, kAdsr1), 0xB2F3);
    EXPECT_EQ(v.envelope.attackExponential, 1);
    EXPECT_EQ(v.envelope.attackRate, 0x32);
    EXPECT_EQ(v.envelope.decayRate, 0xF);
    EXPECT_EQ(v.envelope.sustainLevel, 3);
    EXPECT_EQ(v.envelope.stepper.rate, 0x32);
    EXPECT_EQ(v.envelope.stepper.exponential, 1);
    EXPECT_EQ(v.envelope.stepper.level, 0x0100);
}

TEST(EndFlagWrite, OneStopsTheVoiceZeroOnlyClearsTheFlag) {
    TestChip chip;
    chip.write(address(kKeyOnLow), 1);
    chip.write(voiceAddress(0, kEnvelopeLevel), 0x3000);
    chip.write(voiceAddress(3, kEnvelopeLevel), 0x2000);
    // One write covers sixteen voices: bit 0 stops voice 0, and the zero in bit 3 lowers voice 3's
    // end flag, which was 1 from the start, without touching its level.
    chip.write(address(kEndFlagsLow), 0x0001);
    const Voice& stopped = chip.spu->voices[0];
    EXPECT_EQ(stopped.endFlag, 1);
    EXPECT_EQ(stopped.envelope.phase, kPhaseOff);
    EXPECT_EQ(stopped.envelope.stepper.level, 0);
    EXPECT_EQ(stopped.envelope.stepper.rate, 127);
    const Voice& cleared = chip.spu->voices[3];
    EXPECT_EQ(cleared.endFlag, 0);
    EXPECT_EQ(cleared.envelope.stepper.level, 0x2000);

    chip.write(address(kEndFlagsHigh), 0x0081);
    EXPECT_EQ(chip.spu->voices[16].endFlag, 1);
    EXPECT_EQ(chip.spu->voices[17].endFlag, 0);
    EXPECT_EQ(chip.spu->voices[23].endFlag, 1);
}

TEST(VoiceFlags, PitchModulationNoiseAndReverbTakeOneBitPerVoice) {
    TestChip chip;
    chip.write(address(kPitchModulationLow), 0x8001);
    chip.write(address(kPitchModulationHigh), 0x0080);
    chip.write(address(kNoiseLow), 0x0002);
    chip.write(address(kNoiseHigh), 0x0001);
    chip.write(address(kReverbOnLow), 0x4000);
    chip.write(address(kReverbOnHigh), 0xFF02);
    const auto& v = chip.spu->voices;
    EXPECT_EQ(v[0].pitchModulation, 1);
    EXPECT_EQ(v[15].pitchModulation, 1);
    EXPECT_EQ(v[1].pitchModulation, 0);
    EXPECT_EQ(v[23].pitchModulation, 1);
    EXPECT_EQ(v[1].noise, 1);
    EXPECT_EQ(v[16].noise, 1);
    EXPECT_EQ(v[0].noise, 0);
    EXPECT_EQ(v[14].reverb, 1);
    EXPECT_EQ(v[17].reverb, 1);
    EXPECT_EQ(v[16].reverb, 0);
}

// The stored pitch is value * factor >> 15, with 32768 as unity: 0x1000 * 65534 >> 15 = 8191. The
// result is capped at INT32_MAX, and a fine tune of 0 stores the value as written. The log depends
// on the raw value, so 0x2001 scaled to 65541 prints nothing, while an unscaled 0x4000 prints.
struct PitchCase {
    int32_t finetune;
    int32_t factor;
    uint16_t value;
    int32_t pitch;
    const char* log;
};

class PitchWrite : public testing::TestWithParam<PitchCase> {};

TEST_P(PitchWrite, StoresTheScaledValueAndLogsAbove14Bits) {
    const PitchCase c = GetParam();
    TestChip chip;
    // The tuning is set before the write because the scaling happens when the register is written;
    // the voice's field holds the scaled pitch, not the register value.
    chip.applied.finetune = c.finetune;
    chip.applied.finetuneFactor = c.factor;
    EXPECT_EQ(capture(chip, voiceAddress(2, kPitch), c.value), c.log);
    EXPECT_EQ(chip.spu->voices[2].pitch, c.pitch);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PitchWrite,
    testing::Values(PitchCase{0, 0, 0x1000, 0x1000, ""},
                    PitchCase{0, 0, 0x3FFF, 0x3FFF, ""},
                    PitchCase{0, 0, 0x4000, 0x4000, "Voice::setPitch over 14bits Pitch=4000\n"},
                    PitchCase{0, 12345, 0x1000, 0x1000, ""},   // factor unused at fine tune 0
                    PitchCase{120, 65534, 0x1000, 8191, ""},
                    PitchCase{-360, 4095, 0x1000, 511, ""},
                    PitchCase{1, 32956, 0x3000, 12358, ""},
                    PitchCase{360, 262136, 0x1000, 32767, ""},
                    // Formed wide: a 32-bit product would wrap negative above 0x2000.
                    PitchCase{360, 262136, 0x2001, 65541, ""},
                    PitchCase{360, 262136, 0x3FFF, 131060, ""},
                    PitchCase{360, 262136, 0xFFFF, 524264, "Voice::setPitch over 14bits Pitch=FFFF\n"},
                    PitchCase{1921, INT32_MAX, 0xFFFF, INT32_MAX, "Voice::setPitch over 14bits Pitch=FFFF\n"}));

TEST(VoiceRegisters, StartRepeatAndLevelStoreTheValue) {
    TestChip chip;
    chip.write(voiceAddress(7, kStartAddress), 0xFFFF);
    chip.write(voiceAddress(7, kRepeatAddress), 0xBEEF);
    chip.write(voiceAddress(7, kEnvelopeLevel), 0xFFFF);
    EXPECT_EQ(chip.spu->voices[7].startAddress, 0xFFFF);
    EXPECT_EQ(chip.spu->voices[7].repeatAddress, 0xBEEF);
    EXPECT_EQ(chip.spu->voices[7].envelope.stepper.level, 0xFFFF);
}

// Reverb volumes drop bit 15, so 0x9234 becomes 0x1234 and 0x8000 becomes 0. CD volumes are signed
// 16-bit values, so the same 0x8000 becomes -32768.
struct VolumeCase {
    uint32_t offset;
    uint16_t value;
    int32_t expected;
};

class OutputVolumes : public testing::TestWithParam<VolumeCase> {};

TEST_P(OutputVolumes, DecodeCdAndReverbVolumes) {
    const VolumeCase c = GetParam();
    TestChip chip;
    chip.write(address(c.offset), c.value);
    const SPU& spu = *chip.spu;
    const int32_t actual = c.offset == kReverbVolumeLeft    ? spu.output.reverbVolumeL
                           : c.offset == kReverbVolumeRight ? spu.output.reverbVolumeR
                           : c.offset == kCdVolumeLeft      ? spu.stream.cdVolumeLeft
                                                            : spu.stream.cdVolumeRight;
    EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputVolumes,
                         testing::Values(VolumeCase{kReverbVolumeLeft, 0x8000, 0},
                                         VolumeCase{kReverbVolumeLeft, 0xFFFF, 0x7FFF},
                                         VolumeCase{kReverbVolumeRight, 0x1234, 0x1234},
                                         VolumeCase{kReverbVolumeRight, 0x9234, 0x1234},
                                         VolumeCase{kCdVolumeLeft, 0x8000, -32768},
                                         VolumeCase{kCdVolumeLeft, 0x7FFF, 32767},
                                         VolumeCase{kCdVolumeRight, 0xFFFF, -1},
                                         VolumeCase{kCdVolumeRight, 0x0100, 0x0100}));

TEST(ControlRegister, FeedsReverbEnableCdReverbAndIrqEnable) {
    TestChip chip;
    chip.write(address(H_SPUctrl), 0x00C4);
    EXPECT_EQ(chip.spu->output.reverb.masterEnable, 1);
    EXPECT_EQ(chip.spu->stream.cdReverb, 1);
    EXPECT_EQ(chip.spu->irqEnable, 1);
    EXPECT_EQ(chip.spu->control, 0x00C4);
    chip.write(address(H_SPUctrl), 0x0000);
    EXPECT_EQ(chip.spu->output.reverb.masterEnable, 0);
    EXPECT_EQ(chip.spu->stream.cdReverb, 0);
    EXPECT_EQ(chip.spu->irqEnable, 0);
}

// The clock is (4 + step) << (2 + shift), with the step in bits 8-9 and the shift in bits 10-13.
// 0x0300 gives 7 << 2 = 28, and 0xFF00 gives 7 << 17 = 917504 because bits 14 and 15 take no part.
struct NoiseClockCase {
    uint16_t control;
    int32_t clock;
};

class NoiseClock : public testing::TestWithParam<NoiseClockCase> {};

TEST_P(NoiseClock, ComesFromControlBits8To13) {
    TestChip chip;
    chip.write(address(H_SPUctrl), GetParam().control);
    EXPECT_EQ(chip.ctx.noise.noiseClock, GetParam().clock);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseClock,
                         testing::Values(NoiseClockCase{0x0000, 16}, NoiseClockCase{0x0100, 20},
                                         NoiseClockCase{0x0300, 28}, NoiseClockCase{0x0400, 32},
                                         NoiseClockCase{0x3C00, 524288}, NoiseClockCase{0xFF00, 917504}));

TEST(ControlRegister, ClearingBit6PrintsTheClearIrqLineOnlyWhenTheFlagWasSet) {
    TestChip chip;
    // The flag is set by hand, which avoids staging an address match. The first write with bit 6
    // clear acknowledges it; the second finds nothing pending and stays silent.
    chip.spu->irqFlag = 1;
    EXPECT_EQ(capture(chip, address(H_SPUctrl), 0x0000), "SPU::writeRegister H_SPUctrl (Clear IRQ)\n");
    EXPECT_EQ(chip.spu->irqFlag, 0);
    EXPECT_EQ(capture(chip, address(H_SPUctrl), 0x0000), "");
}

TEST(ControlRegister, Bit6SetKeepsThePendingFlag) {
    TestChip chip;
    chip.spu->irqFlag = 1;
    EXPECT_EQ(capture(chip, address(H_SPUctrl), kControlIrqEnable), "");
    EXPECT_EQ(chip.spu->irqFlag, 1);
}

TEST(WorkArea, StartRegisterSetsBaseAndPosition) {
    TestChip chip;
    // A stale position shows that the write also restarts the work area position. The register
    // counts 8-byte units and the fields count 16-bit samples, hence 0x1234 * 4 = 0x48D0.
    chip.spu->output.reverb.workAreaPosition = 77;
    chip.write(address(kWorkAreaStart), 0x1234);
    EXPECT_EQ(chip.spu->output.reverb.workAreaBase, 0x48D0);
    EXPECT_EQ(chip.spu->output.reverb.workAreaPosition, 0x48D0);
}

// A hit needs three things at once: the interrupt enabled, no flag pending, and the same 8-byte
// unit. 0x0101 is byte 0x808, so it misses the transfer address 0x800.
struct IrqCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    uint16_t irqAddress;
    int32_t irqEnable;
    int32_t irqFlag;
    int32_t hits;
};

class IrqAddressWrite : public testing::TestWithParam<IrqCase> {};

TEST_P(IrqAddressWrite, CountsAHitAgainstTheTransferAddress) {
    const IrqCase c = GetParam();
    TestChip chip;
    chip.write(address(kTransferAddress), 0x0100);   // transfer address 0x800
    // Both fields are set directly because a control write would itself test the transfer address
    // and could clear the flag.
    chip.spu->irqEnable = c.irqEnable;
    chip.spu->irqFlag = c.irqFlag;
    char line[80];
    std::snprintf(line, sizeof line, "SPU::writeRegister H_SPUirqAddr value=%04x (%08x)\n", c.irqAddress,
                  c.irqAddress * 8u);
    EXPECT_EQ(capture(chip, address(H_SPUirqAddr), c.irqAddress), line);
    EXPECT_EQ(chip.spu->irqHits, c.hits);
    EXPECT_EQ(chip.ctx.irqAddress, c.irqAddress);
}

INSTANTIATE_TEST_SUITE_P(Cases, IrqAddressWrite,
                         testing::Values(IrqCase{"Match", 0x0100, 1, 0, 1}, IrqCase{"NextUnit", 0x0101, 1, 0, 0},
                                         IrqCase{"Disabled", 0x0100, 0, 0, 0},
                                         IrqCase{"AlreadyPending", 0x0100, 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IrqAddressWrite, PrintsTheValueAndByteAddress) {
    TestChip chip;
    EXPECT_EQ(capture(chip, address(H_SPUirqAddr), 0xFFFF), "SPU::writeRegister H_SPUirqAddr value=ffff (0007fff8)\n");
}

TEST(TransferAddressWrite, CountsAHitWhenItLandsOnTheIrqAddress) {
    TestChip chip;
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUirqAddr), 0x0100);
    testing::internal::GetCapturedStdout();
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    chip.write(address(kTransferAddress), 0x0100);
    EXPECT_EQ(chip.spu->transferAddress, 0x800);
    EXPECT_EQ(chip.spu->irqHits, 1);
    chip.write(address(kTransferAddress), 0x0101);
    EXPECT_EQ(chip.spu->irqHits, 1);
    // Enabling the interrupt tests the transfer address as it stands.
    chip.write(address(kTransferAddress), 0x0100);
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    // The second 0x0100 write brings the count to 2 and the control write brings it to 3. A match
    // counts again even though the address has not moved.
    EXPECT_EQ(chip.spu->irqHits, 3);
}

TEST(StatusWrite, KeepsOnlyBits11To15) {
    TestChip chip;
    chip.write(address(kStatus), 0xFFFF);
    EXPECT_EQ(chip.spu->statusHigh, 0xF800);
}

struct UnknownCase {
    uint32_t address;
    uint16_t value;
    const char* log;
};

class UnknownRegisterWrite : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownRegisterWrite, PrintsTheLineAndStoresTheValue) {
    const UnknownCase c = GetParam();
    TestChip chip;
    EXPECT_EQ(capture(chip, c.address, c.value), c.log);
    // The mirror keeps the value whether or not the write was logged. mirrorIndex drops the host
    // base, so 0x00000DA0 shares an entry with 0x1F801DA0.
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(c.address)], c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownRegisterWrite,
    testing::Values(UnknownCase{0x1F801DA0, 0x1234, "SPU: writeRegister (unknown register=1f801da0:1234)\n"},
                    UnknownCase{0x1F801DAC, 0x0001, "SPU: writeRegister (unknown register=1f801dac:0001)\n"},
                    UnknownCase{0x1F801DB8, 0xFFFF, "SPU: writeRegister (unknown register=1f801db8:ffff)\n"},
                    UnknownCase{0x1F801DBE, 0x00AB, "SPU: writeRegister (unknown register=1f801dbe:00ab)\n"},
                    UnknownCase{0x1F801E60, 0x8000, "SPU: writeRegister (unknown register=1f801e60:8000)\n"},
                    UnknownCase{0x1F801FFE, 0x0042, "SPU: writeRegister (unknown register=1f801ffe:0042)\n"},
                    // The address is printed as the host passed it.
                    UnknownCase{0x00000DA0, 0x0007, "SPU: writeRegister (unknown register=00000da0:0007)\n"},
                    UnknownCase{0x1F801DB4, 0x1111, ""},   // external volume: storage only
                    UnknownCase{0x1F801E5E, 0x2222, ""},
                    UnknownCase{0x1F801DC0, 0x3333, ""}));

TEST(RegisterWindow, AddressesBelowTheWindowTouchNothing) {
    TestChip chip;
    uint16_t mirrorBefore[SPU::kMirrorEntries];
    std::memcpy(mirrorBefore, chip.spu->mirror, sizeof mirrorBefore);
    testing::internal::CaptureStdout();
    // 0x1F801BFE is the last register below the window, which opens at offset 0xC00, and
    // 0x1F801BFF is its odd byte. Inside the loop, address hides the register map's function of
    // the same name.
    for (uint32_t address : {0x1F801000u, 0x1F801388u, 0x1F801BFEu, 0x1F801BFFu, 0x00000000u}) {
        chip.write(address, 0xFFFF);
        chip.spu->restoreRegister(address, 0xFFFF);
        EXPECT_EQ(chip.read(address), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::memcmp(mirrorBefore, chip.spu->mirror, sizeof mirrorBefore), 0);
    for (const Voice& v : chip.spu->voices) EXPECT_EQ(v.envelope.phase, kPhaseOff);
    for (uint8_t byte : chip.spu->soundRam) ASSERT_EQ(byte, 0);
    EXPECT_EQ(chip.spu->control, 0);
    EXPECT_EQ(chip.spu->fifoCount, 0);
}

TEST(RegisterWindow, EveryWriteLandsInTheMirror) {
    TestChip chip;
    testing::internal::CaptureStdout();
    for (uint32_t offset = 0xC00; offset <= 0xFFE; offset += 2) {
        // The 512 offsets get different values, the largest being 0xFFE * 7 + 1 = 28659, so a
        // write that lands in the wrong entry shows up. The mirror holds the raw value even where
        // the decoded field is masked: the status register's 0x5FC3 is expected back whole.
        const uint16_t value = static_cast<uint16_t>(offset * 7 + 1);
        chip.write(address(offset), value);
        ASSERT_EQ(chip.spu->mirror[SPU::mirrorIndex(address(offset))], value) << std::hex << offset;
    }
    testing::internal::GetCapturedStdout();
}

TEST(RestoreRegister, DataPortQueuesNothingAndControlNeverFlushes) {
    TestChip chip;
    chip.write(address(kDataPort), 0x1111);
    chip.spu->restoreRegister(address(kDataPort), 0x2222);
    EXPECT_EQ(chip.spu->fifoCount, 1);
    // 0x0010 selects manual write in the transfer mode bits, the mode that sends the queue to
    // sound RAM on a host write. The restore stores the value but must leave the word queued.
    chip.spu->restoreRegister(address(H_SPUctrl), 0x0010);
    EXPECT_EQ(chip.spu->fifoCount, 1);
    EXPECT_EQ(chip.ramWord(0), 0);
    EXPECT_EQ(chip.spu->control, 0x0010);
    // Only the restore held the data port back: the host's next write flushes.
    chip.write(address(H_SPUctrl), 0x0010);
    EXPECT_EQ(chip.spu->fifoCount, 0);
    EXPECT_EQ(chip.ramWord(0), 0x1111);
}

} // namespace
} // namespace quorvel
