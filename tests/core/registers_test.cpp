// The register map against the hardware's register table, and its packers
// against the chip's own decoders: the decoder and every test address
// registers by these names, so a wrong name would pass everywhere else.
#include <gtest/gtest.h>

#include "core/registers.h"
#include "support/test_chip.h"
#include "voice/adsr_envelope.h"
#include "voice/sweep_volume.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;

// Each row sets an address built from the map's names beside a literal one, so a mistake in a
// constant cannot hide on both sides. The two End rows are one past the last valid offset: 24
// voices of 16 bytes end at 0xC00 + 0x180 = 0xD80, which is also the left main volume's offset,
// and 24 pairs of 16-bit volumes end at 0xE00 + 0x60 = 0xE60.
TEST(RegisterMap, NamesTheHostAddressOfEveryRegister) {
    const struct {
        uint32_t named;
        uint32_t host;
    } table[] = {
        {address(kMainVolumeLeft), 0x1F801D80},
        {address(kMainVolumeRight), 0x1F801D82},
        {address(kReverbVolumeLeft), 0x1F801D84},
        {address(kReverbVolumeRight), 0x1F801D86},
        {address(kKeyOnLow), 0x1F801D88},
        {address(kKeyOnHigh), 0x1F801D8A},
        {address(kKeyOffLow), 0x1F801D8C},
        {address(kKeyOffHigh), 0x1F801D8E},
        {address(kPitchModulationLow), 0x1F801D90},
        {address(kPitchModulationHigh), 0x1F801D92},
        {address(kNoiseLow), 0x1F801D94},
        {address(kNoiseHigh), 0x1F801D96},
        {address(kReverbOnLow), 0x1F801D98},
        {address(kReverbOnHigh), 0x1F801D9A},
        {address(kEndFlagsLow), 0x1F801D9C},
        {address(kEndFlagsHigh), 0x1F801D9E},
        {address(kWorkAreaStart), 0x1F801DA2},
        {address(H_SPUirqAddr), 0x1F801DA4},
        {address(kTransferAddress), 0x1F801DA6},
        {address(kDataPort), 0x1F801DA8},
        {address(H_SPUctrl), 0x1F801DAA},
        {address(kStatus), 0x1F801DAE},
        {address(kCdVolumeLeft), 0x1F801DB0},
        {address(kCdVolumeRight), 0x1F801DB2},
        {address(kExternalVolumeLeft), 0x1F801DB4},
        {address(kExternalVolumeRight), 0x1F801DB6},
        {address(kCurrentMainVolumeLeft), 0x1F801DB8},
        {address(kCurrentMainVolumeRight), 0x1F801DBA},
        {address(kVoiceVolumes), 0x1F801E00},
        {address(kVoiceVolumesEnd), 0x1F801E60},
        {voiceAddress(0, kVolumeLeft), 0x1F801C00},
        {voiceAddress(0, kVolumeRight), 0x1F801C02},
        {voiceAddress(0, kPitch), 0x1F801C04},
        {voiceAddress(0, kStartAddress), 0x1F801C06},
        {voiceAddress(0, kAdsr1), 0x1F801C08},
        {voiceAddress(0, kAdsr2), 0x1F801C0A},
        {voiceAddress(0, kEnvelopeLevel), 0x1F801C0C},
        {voiceAddress(0, kRepeatAddress), 0x1F801C0E},
        {voiceAddress(1, kVolumeLeft), 0x1F801C10},
        {voiceAddress(23, kRepeatAddress), 0x1F801D7E},
        {address(kVoiceBlocksEnd), 0x1F801D80},
        {address(reverbOffset(reverb_reg::apfOffset1)), 0x1F801DC0},
        {address(reverbOffset(reverb_reg::reflectionVolume)), 0x1F801DC4},
        {address(reverbOffset(reverb_reg::sameReflectL)), 0x1F801DD4},
        {address(reverbOffset(reverb_reg::diffSourceR)), 0x1F801DF2},
        {address(reverbOffset(reverb_reg::inputVolumeR)), 0x1F801DFE},
    };
    for (const auto& row : table) EXPECT_EQ(row.named, row.host) << std::hex << row.host;
}

TEST(RegisterMap, OffsetsSplitIntoVoiceAndRegisterWhateverTheHostBase) {
    // Offset 0xD7E lies 0x17E past 0xC00, which at 16 bytes a voice is voice 0x17 = 23, register
    // 0xE. 0xC1A lies 0x1A past it: voice 1, register 0xA.
    EXPECT_EQ(voiceOf(offsetOf(0x1F801D7E)), 23);
    EXPECT_EQ(inVoiceBlock(offsetOf(0x1F801D7E)), kRepeatAddress);
    EXPECT_EQ(voiceOf(offsetOf(0x00000C1A)), 1);
    EXPECT_EQ(inVoiceBlock(offsetOf(0x00000C1A)), kAdsr2);
    // The window test looks at the offset, not the host base, so a bare 0xC00 is inside while
    // 0x1F801BFE is not.
    EXPECT_TRUE(insideWindow(0x00000C00));
    EXPECT_FALSE(insideWindow(0x1F801BFE));
    EXPECT_EQ(SPU::mirrorIndex(0x1F801C00), 0);
    // An odd address shares the entry of its halfword: 0x1FF / 2 = 255, the last saved entry. The
    // saved part thus ends at offset 0xDFF, while the whole mirror runs on to index 511 at 0xFFE.
    EXPECT_EQ(SPU::mirrorIndex(0x1F801DFF), SPU::kSavedMirrorEntries - 1);
    EXPECT_EQ(SPU::mirrorIndex(0x1F801FFE), SPU::kMirrorEntries - 1);
}

// The word holds the attack curve in bit 15, the attack rate in bits 8-14, the decay rate in bits
// 4-7 and the sustain level in bits 0-3. For example false, 0x0A, 4, 10 packs to 0x0A4A.
struct Adsr1Case {
    bool attackExponential;
    unsigned attackRate, decayRate, sustainLevel;
    uint16_t word;
};

class Adsr1Packer : public testing::TestWithParam<Adsr1Case> {};

TEST_P(Adsr1Packer, PacksWhatTheEnvelopeDecodes) {
    const Adsr1Case c = GetParam();
    // The packer is checked against a literal word, and the envelope then decodes that same
    // literal, so packer and decoder cannot pass by sharing a mistake.
    EXPECT_EQ(adsr1(c.attackExponential, c.attackRate, c.decayRate, c.sustainLevel), c.word);
    AdsrEnvelope e;
    e.writeWord1(c.word);
    EXPECT_EQ(e.attackExponential, c.attackExponential ? 1 : 0);
    // The masks repeat the packer's cut: 0xFF goes in and 0x7F is expected back.
    EXPECT_EQ(e.attackRate, static_cast<int32_t>(c.attackRate & 0x7F));
    EXPECT_EQ(e.decayRate, static_cast<int32_t>(c.decayRate & 0xF));
    EXPECT_EQ(e.sustainLevel, static_cast<int32_t>(c.sustainLevel & 0xF));
}

INSTANTIATE_TEST_SUITE_P(Cases, Adsr1Packer,
                         testing::Values(Adsr1Case{true, 0x32, 0xF, 3, 0xB2F3}, Adsr1Case{false, 0x0A, 4, 10, 0x0A4A},
                                         Adsr1Case{true, 0x7F, 0, 0, 0xFF00},
                                         // Out-of-range fields are cut to their width, never spill.
                                         Adsr1Case{false, 0xFF, 0x1F, 0x1F, 0x7FFF}));

// The sustain curve is bit 15, its direction bit 14, the sustain rate bits 6-12, the release curve
// bit 5 and the release rate bits 0-4; bit 13 stays clear. For true, true, 0x24, true, 8 that
// gives 0xC000 + 0x900 + 0x20 + 8 = 0xC928.
struct Adsr2Case {
    bool sustainExponential, sustainDecrease;
    unsigned sustainRate;
    bool releaseExponential;
    unsigned releaseRate;
    uint16_t word;
};

class Adsr2Packer : public testing::TestWithParam<Adsr2Case> {};

TEST_P(Adsr2Packer, PacksWhatTheEnvelopeDecodes) {
    const Adsr2Case c = GetParam();
    EXPECT_EQ(adsr2(c.sustainExponential, c.sustainDecrease, c.sustainRate, c.releaseExponential, c.releaseRate),
              c.word);
    AdsrEnvelope e;
    e.writeWord2(c.word);
    EXPECT_EQ(e.sustainExponential, c.sustainExponential ? 1 : 0);
    EXPECT_EQ(e.sustainDecrease, c.sustainDecrease ? 1 : 0);
    EXPECT_EQ(e.sustainRate, static_cast<int32_t>(c.sustainRate & 0x7F));
    EXPECT_EQ(e.releaseExponential, c.releaseExponential ? 1 : 0);
    EXPECT_EQ(e.releaseRate, static_cast<int32_t>(c.releaseRate & 0x1F));
}

INSTANTIATE_TEST_SUITE_P(Cases, Adsr2Packer,
                         testing::Values(Adsr2Case{false, false, kSustainHold, false, 4, 0x1FC4},
                                         Adsr2Case{true, true, 0x24, true, 8, 0xC928},
                                         Adsr2Case{false, false, 0, false, 31, 0x001F},
                                         Adsr2Case{true, false, 0xFF, true, 0xFF, 0x9FFF}));

// Bit 15 picks sweep or fixed volume, and the sweep fields are decoded in both modes. So
// fixedVolume(0x3FFF) also shows decrease 1 (bit 13) and rate 0x7F (low 7 bits), and
// fixedVolume(-0x4000), the word 0x4000, shows exponential 1 (bit 14).
struct VolumeCase {
    uint16_t word;
    int32_t sweepMode, fixedVolume, exponential, decrease, sweepRate;
};

class VolumePacker : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumePacker, PacksWhatTheSweepDecodes) {
    const VolumeCase c = GetParam();
    SweepVolume v;
    v.write(c.word);
    EXPECT_EQ(v.sweepMode, c.sweepMode);
    EXPECT_EQ(v.exponential, c.exponential);
    EXPECT_EQ(v.decrease, c.decrease);
    EXPECT_EQ(v.sweepRate, c.sweepRate);
    // Sweep rows carry a 0 here as filler; a sweep word has no fixed volume to compare.
    if (!c.sweepMode) {
        EXPECT_EQ(v.fixedVolume, c.fixedVolume);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumePacker,
                         testing::Values(VolumeCase{fixedVolume(0x3FFF), 0, 0x3FFF, 0, 1, 0x7F},
                                         VolumeCase{fixedVolume(-0x4000), 0, -0x4000, 1, 0, 0},
                                         VolumeCase{fixedVolume(-1), 0, -1, 1, 1, 0x7F},
                                         VolumeCase{fixedVolume(0x2800), 0, 0x2800, 0, 1, 0},
                                         VolumeCase{sweepVolume(true, true, 0x38), 1, 0, 1, 1, 0x38},
                                         VolumeCase{sweepVolume(false, true, 0xFF), 1, 0, 0, 1, 0x7F},
                                         VolumeCase{sweepVolume(true, false, 0), 1, 0, 1, 0, 0}));

TEST(ControlBits, ReachTheFieldsTheChipDecodes) {
    TestChip chip;
    chip.write(address(H_SPUctrl), kControlReverbEnable);
    EXPECT_EQ(chip.spu->output.reverb.masterEnable, 1);
    chip.write(address(H_SPUctrl), kControlIrqEnable);
    EXPECT_EQ(chip.spu->irqEnable, 1);
    // A control write replaces the whole register, so setting one bit drops the one tested before.
    EXPECT_EQ(chip.spu->output.reverb.masterEnable, 0);
    chip.write(address(H_SPUctrl), kControlCdReverb);
    EXPECT_EQ(chip.spu->stream.cdReverb, 1);
    EXPECT_EQ(chip.spu->irqEnable, 0);
    chip.write(address(H_SPUctrl), kControlEnable | kControlUnmute | controlNoise(15, 3));
    // Shift 15 and step 3 give (4 + 3) << (2 + 15).
    EXPECT_EQ(chip.ctx.noise.noiseClock, 7 << 17);
    chip.write(address(H_SPUctrl), kControlDmaWrite);
    EXPECT_EQ(chip.read(address(kStatus)), 0x02A0);

    // The word must be queued first: it waits until the control write selects manual write, and
    // then lands at word 0 because the transfer address has not been moved from 0.
    chip.write(address(kDataPort), 0x1234);
    chip.write(address(H_SPUctrl), controlTransferMode(kTransferManualWrite));
    EXPECT_EQ(chip.ramWord(0), 0x1234);
    // Shows that the mode helper sets no bit outside its own field.
    EXPECT_EQ(chip.spu->control & ~kControlTransferMode, 0);
}

} // namespace
} // namespace quorvel
