/*
 * Checks what register reads return, and which of them print a line. Some values are composed from
 * live chip state, such as the status word, the end flags and the current volumes; others come
 * from the mirror, which keeps the last value written. To tell the two sources apart, the tests
 * write a register and then set the chip's fields directly to something else, so a read from the
 * wrong source gives a different number. The printed text is compared in full, so its wording and
 * order count too.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/registers.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;

struct StatusCase {
    uint16_t control;
    int32_t irqFlag;
    uint16_t statusWrite;
    int32_t captureOffset;
    uint16_t status;
};

// Each case combines a control write, a status write, the IRQ flag and a capture offset. The last
// two are set on the chip directly, so no audio has to be rendered to reach them.
class StatusWord : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusWord, ComposesModeIrqFlagCaptureHalfAndHighBits) {
    const StatusCase c = GetParam();
    TestChip chip;
    chip.write(address(H_SPUctrl), c.control);
    chip.write(address(kStatus), c.statusWrite);
    chip.spu->irqFlag = c.irqFlag;
    chip.spu->captureOffset = c.captureOffset;
    EXPECT_EQ(chip.read(address(kStatus)), c.status);
}

// Control bits 4-5 show in place and also drive bits 7-9: 0x0020 adds 0x0080 and 0x0200, giving
// 0x02A0, while 0x0030 adds 0x0080 and 0x0100. The IRQ flag adds 0x0040, hence 0x02E0 and 0x01F0.
// Of a status write only bits 12-15 come back, and capture offset bit 9 appears as bit 11.
INSTANTIATE_TEST_SUITE_P(Cases, StatusWord,
                         testing::Values(StatusCase{0x0000, 0, 0, 0, 0x0000}, StatusCase{0x0000, 1, 0, 0, 0x0040},
                                         StatusCase{0x0010, 1, 0, 0, 0x0050}, StatusCase{0x0020, 1, 0, 0, 0x02E0},
                                         StatusCase{0x0030, 1, 0, 0, 0x01F0}, StatusCase{0x0020, 0, 0, 0, 0x02A0},
                                         // Bit 11 of the last status write is not reported; capture bit 9 is.
                                         StatusCase{0x0000, 0, 0xFFFF, 0, 0xF000},
                                         StatusCase{0x0000, 0, 0x0000, 0x200, 0x0800},
                                         StatusCase{0x0000, 0, 0x0000, 0x1FE, 0x0000},
                                         // Control bits other than 4-5 never show.
                                         StatusCase{0xFFCF, 0, 0x07FF, 0x3FE, 0x0800}));

// A new chip has the end flag set for each of its 24 voices, so the high word fills only its low 8
// bits. Keying on voices 0, 15 and 23 clears theirs at once, with no sample rendered: 0xFFFF
// becomes 0x7FFE and 0x00FF becomes 0x007F.
TEST(ChannelActive, ReadsTheEndFlagsAndPrintsThem) {
    TestChip chip;
    testing::internal::CaptureStdout();
    EXPECT_EQ(chip.read(address(kEndFlagsLow)), 0xFFFF);
    EXPECT_EQ(chip.read(address(kEndFlagsHigh)), 0x00FF);
    chip.write(address(kKeyOnLow), 0x8001);
    chip.write(address(kKeyOnHigh), 0x0080);
    EXPECT_EQ(chip.read(address(kEndFlagsLow)), 0x7FFE);
    EXPECT_EQ(chip.read(address(kEndFlagsHigh)), 0x007F);
    // Only the four reads print; the key-on writes between them add no line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPU::readRegister ChannelActive-L value=XXffff\n"
              "SPU::readRegister ChannelActive-H value=ffXXXX\n"
              "SPU::readRegister ChannelActive-L value=XX7ffe\n"
              "SPU::readRegister ChannelActive-H value=7fXXXX\n");
}

struct VolumeReadCase {
    uint32_t offset;
    int voice;
    bool right;
    int32_t volume;
    uint16_t read;
};

class CurrentVolumeRead : public testing::TestWithParam<VolumeReadCase> {};

TEST_P(CurrentVolumeRead, ReturnsTwiceTheCurrentVolume) {
    const VolumeReadCase c = GetParam();
    TestChip chip;
    Voice& v = chip.spu->voices[c.voice];
    (c.right ? v.volumeRight : v.volumeLeft).currentVolume = c.volume;
    EXPECT_EQ(chip.read(address(c.offset)), c.read);
}

// A voice's pair sits at 0xE00 + 4 * voice, the right side 2 bytes further, so voice 23 is at
// 0xE5C and 0xE5E. The doubled value is cut to 16 bits: -16384 reads as 0x8000 and -1 as 0xFFFE.
INSTANTIATE_TEST_SUITE_P(Cases, CurrentVolumeRead,
                         testing::Values(VolumeReadCase{0xE04, 1, false, 0x1234, 0x2468},
                                         VolumeReadCase{0xE00, 0, false, 0x3FFF, 0x7FFE},
                                         VolumeReadCase{0xE02, 0, true, -16384, 0x8000},
                                         VolumeReadCase{0xE5C, 23, false, -1, 0xFFFE},
                                         VolumeReadCase{0xE5E, 23, true, 100, 200}));

TEST(CurrentVolumeRead, MainVolumesReadBackDoubled) {
    TestChip chip;
    chip.spu->output.mainVolumeLeft.currentVolume = 0x3FFF;
    chip.spu->output.mainVolumeRight.currentVolume = -2;
    EXPECT_EQ(chip.read(address(kCurrentMainVolumeLeft)), 0x7FFE);
    EXPECT_EQ(chip.read(address(kCurrentMainVolumeRight)), 0xFFFC);
}

// The fields are changed after the writes so that voice and mirror disagree: the repeat address
// reads as the voice's 0x0102, not the written 0x0040, while the pitch reads as the written
// 0x1000, not the voice's 1.
TEST(VoiceRead, LevelAndRepeatComeFromTheVoiceTheRestFromTheMirror) {
    TestChip chip;
    Voice& v = chip.spu->voices[2];
    chip.write(voiceAddress(2, kAdsr1), 0xABCD);
    chip.write(voiceAddress(2, kPitch), 0x1000);
    chip.write(voiceAddress(2, kRepeatAddress), 0x0040);
    v.envelope.stepper.level = 0x5555;
    v.repeatAddress = 0x0102;
    v.pitch = 1;
    EXPECT_EQ(chip.read(voiceAddress(2, kEnvelopeLevel)), 0x5555);
    EXPECT_EQ(chip.read(voiceAddress(2, kRepeatAddress)), 0x0102);
    EXPECT_EQ(chip.read(voiceAddress(2, kAdsr1)), 0xABCD);
    EXPECT_EQ(chip.read(voiceAddress(2, kPitch)), 0x1000);
}

TEST(MirrorRead, ReturnsTheLastValueWrittenNotTheAdvancedState) {
    TestChip chip;
    chip.write(address(kTransferAddress), 0x0100);
    const uint16_t words[3] = {1, 2, 3};
    chip.spu->writeDmaMem(words, 3);
    // The register counts 8-byte units, so 0x0100 is byte 0x800, and three 16-bit words move it on
    // by 6. The read below still gives 0x0100.
    EXPECT_EQ(chip.spu->transferAddress, 0x806);
    EXPECT_EQ(chip.read(address(kTransferAddress)), 0x0100);
    chip.write(address(kKeyOnLow), 0x0003);
    EXPECT_EQ(chip.read(address(kKeyOnLow)), 0x0003);
    chip.write(address(0xE61), 0x00EE);   // odd offsets share the even entry
    EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(0x1F801E60)], 0x00EE);
}

// The same register gives two answers: the even address doubles the live volume of 0x100 to 0x200,
// while the odd one bypasses it and returns the mirror's 0x4321.
TEST(MirrorRead, OddOffsetsInTheVolumeAreaReadTheMirror) {
    TestChip chip;
    chip.spu->voices[1].volumeLeft.currentVolume = 0x100;
    chip.spu->mirror[SPU::mirrorIndex(0x1F801E04)] = 0x4321;
    EXPECT_EQ(chip.read(0x1F801E05), 0x4321);
    EXPECT_EQ(chip.read(0x1F801E04), 0x0200);
}

TEST(UnknownRegisterRead, PrintsTheAddressAndReturnsTheMirror) {
    TestChip chip;
    testing::internal::CaptureStdout();
    chip.write(address(0xDA0), 0x1111);
    chip.write(address(0xFFE), 0x2222);
    // Discards whatever the two writes printed, so that the comparison below covers the reads
    // alone.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(chip.read(address(0xDA0)), 0x1111);
    EXPECT_EQ(chip.read(address(0xDAC)), 0);
    EXPECT_EQ(chip.read(address(0xDBC)), 0);
    // The first offset past voice 23's right volume at 0xE5E, so it no longer counts as a current
    // volume.
    EXPECT_EQ(chip.read(address(0xE60)), 0);
    EXPECT_EQ(chip.read(address(0xFFE)), 0x2222);
    // An address without the 0x1F801000 base still finds the entry written at 0xFFE, since the low
    // bits pick it and odd offsets share the even one. The message prints the address as it was
    // passed.
    EXPECT_EQ(chip.read(0x00000FFF), 0x2222);
    EXPECT_EQ(chip.read(address(0xDBE)), 0);   // unknown for writes, quiet for reads
    EXPECT_EQ(chip.read(address(kExternalVolumeLeft)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPU: readRegister (unknown register=1f801da0)\n"
              "SPU: readRegister (unknown register=1f801dac)\n"
              "SPU: readRegister (unknown register=1f801dbc)\n"
              "SPU: readRegister (unknown register=1f801e60)\n"
              "SPU: readRegister (unknown register=1f801ffe)\n"
              "SPU: readRegister (unknown register=00000fff)\n");
}

// Control reads back whole, whereas the status word takes only bits 4 and 5 from it.
TEST(ControlRead, ReturnsTheControlField) {
    TestChip chip;
    chip.write(address(H_SPUctrl), 0xC0F5);
    EXPECT_EQ(chip.read(address(H_SPUctrl)), 0xC0F5);
}

} // namespace
} // namespace quorvel
