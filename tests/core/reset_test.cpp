/*
 * Checks a chip's state right after construction and after a reset. Construction is judged by its
 * links: each voice to the one before it, and the one sound RAM array that the context and the
 * reverb share. Reset is judged by first playing a chip until its state is well away from the
 * start, then comparing fields with their starting values. It writes zeros through the normal
 * register path, which is why it prints log lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/registers.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;

TEST(Construction, LinksVoicesAndPointsEveryoneAtSoundRam) {
    TestChip chip(false);
    const SPU& spu = *chip.spu;
    EXPECT_EQ(spu.voices[0].previous, nullptr);
    for (int n = 1; n < SPU::kVoices; ++n) EXPECT_EQ(spu.voices[n].previous, &spu.voices[n - 1]);
    EXPECT_EQ(chip.ctx.soundRam, spu.soundRam);
    EXPECT_EQ(spu.output.reverb.soundRam, spu.soundRam);
    for (const Voice& v : spu.voices) {
        EXPECT_EQ(v.endFlag, 1);
        EXPECT_EQ(v.block.slots, v.block.own);
    }
}

TEST(Reset, PrintsTheLinesOfItsZeroWrites) {
    TestChip chip;
    // The Clear IRQ line appears just when a flag is pending, so one is planted. The expected
    // lines follow rising register addresses, from 0xDA0 to 0xDBE.
    chip.spu->irqFlag = 1;
    testing::internal::CaptureStdout();
    chip.spu->reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPU: writeRegister (unknown register=1f801da0:0000)\n"
              "SPU::writeRegister H_SPUirqAddr value=0000 (00000000)\n"
              "SPU::writeRegister H_SPUctrl (Clear IRQ)\n"
              "SPU: writeRegister (unknown register=1f801dac:0000)\n"
              "SPU: writeRegister (unknown register=1f801db8:0000)\n"
              "SPU: writeRegister (unknown register=1f801dba:0000)\n"
              "SPU: writeRegister (unknown register=1f801dbc:0000)\n"
              "SPU: writeRegister (unknown register=1f801dbe:0000)\n");
    EXPECT_EQ(chip.spu->irqFlag, 0);
}

TEST(Reset, ReturnsAPlayedChipToItsStartingState) {
    TestChip chip;
    SPU& spu = *chip.spu;
    chip.putBlock(0x0100, 1, 2, 4, int8_t{3});
    chip.applied.cacheVagDecode = 1;
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUirqAddr), 0x0040);
    testing::internal::GetCapturedStdout();
    // This fills the voice's whole register block, start address included, so the start address
    // has to be set again afterwards and before the key-on.
    for (uint32_t r = 0; r < kVoiceBlockBytes; r += 2) chip.write(voiceAddress(9, VoiceRegister(r)), 0x7123);
    chip.write(voiceAddress(9, kStartAddress), 0x0100);
    chip.write(address(kKeyOnLow), 1 << 9);
    chip.write(address(kPitchModulationLow), 0xFFFF);
    chip.write(address(kNoiseLow), 0xFFFF);
    chip.write(address(kReverbOnLow), 0xFFFF);
    chip.write(address(kTransferAddress), 0x0123);
    chip.write(address(kDataPort), 0x5555);
    chip.write(address(H_SPUctrl), 0xFFF4);
    chip.write(address(kStatus), 0xF800);
    chip.write(address(kCdVolumeLeft), 0x1234);
    chip.write(address(kMainVolumeLeft), 0x1000);
    Voice& v = spu.voices[9];
    v.envelope.stepper.counter = 99;
    v.outputSample = 1000;
    v.irqMark = 1;
    spu.sampleCounter = 500;
    spu.captureOffset = 0x200;
    // 1176 samples of 2 bytes make the 2352 bytes, or 588 stereo frames, passed below.
    const std::vector<int16_t> sector(1176, 100);
    ASSERT_TRUE(spu.stream.prepare(2352, 44100, 2, false));
    spu.stream.write(sector.data(), 2352, 44100, 2);
    // Address 0x0100 in 8-byte units is byte 0x800, which is 16-byte block 0x80. Without this
    // check, the later test for an invalid entry could pass on a cache that was never filled.
    ASSERT_TRUE(chip.cache->valid(0x80));

    testing::internal::CaptureStdout();
    spu.reset();
    testing::internal::GetCapturedStdout();

    // A zero written to these registers would lower the flags, so seeing all 16 + 8 of them set
    // shows that the reset also stops the voices.
    EXPECT_EQ(chip.read(address(kEndFlagsLow)), 0xFFFF);
    EXPECT_EQ(chip.read(address(kEndFlagsHigh)), 0x00FF);
    EXPECT_EQ(chip.read(address(H_SPUctrl)), 0);
    EXPECT_EQ(chip.read(address(kStatus)), 0);
    for (uint8_t byte : spu.soundRam) ASSERT_EQ(byte, 0);
    EXPECT_FALSE(chip.cache->valid(0x80));
    EXPECT_EQ(chip.ctx.irqAddress, 0);
    EXPECT_EQ(spu.transferAddress, 0);
    EXPECT_EQ(spu.fifoCount, 0);
    EXPECT_EQ(spu.sampleCounter, 0);
    EXPECT_EQ(spu.captureOffset, 0);
    EXPECT_EQ(spu.stream.cdVolumeLeft, 0);
    EXPECT_EQ(spu.stream.readIndex(), 0);   // CD audio stops at once
    EXPECT_EQ(spu.stream.writeIndex(), 0);
    EXPECT_EQ(spu.output.mainVolumeLeft.currentVolume, 0);
    // 16 is the clock that a control value of 0 gives, 4 << 2.
    EXPECT_EQ(chip.ctx.noise.noiseClock, 16);
    for (int i = 0; i < SPU::kSavedMirrorEntries; ++i) ASSERT_EQ(spu.mirror[i], 0) << i;

    EXPECT_EQ(v.endFlag, 1);
    EXPECT_EQ(v.pitch, 0);
    EXPECT_EQ(v.startAddress, 0);
    EXPECT_EQ(v.repeatAddress, 0);
    EXPECT_EQ(v.pitchModulation | v.noise | v.reverb, 0);
    EXPECT_EQ(v.irqMark, 0);
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.currentBlock, 0);
    EXPECT_EQ(v.outputSample, 0);
    EXPECT_EQ(v.envelope.phase, kPhaseOff);
    EXPECT_EQ(v.envelope.stepper.decreasing, 0);
    EXPECT_EQ(v.envelope.stepper.exponential, 0);
    EXPECT_EQ(v.envelope.stepper.rate, 127);
    EXPECT_EQ(v.envelope.stepper.level, 0);
    // The counter survives the reset, as it survives a key-on.
    EXPECT_EQ(v.envelope.stepper.counter, 99);
    EXPECT_EQ(v.volumeLeft.sweepMode | v.volumeLeft.fixedVolume | v.volumeLeft.currentVolume, 0);
    EXPECT_EQ(v.envelope.attackRate | v.envelope.sustainRate | v.envelope.releaseRate, 0);
}

} // namespace
} // namespace quorvel
