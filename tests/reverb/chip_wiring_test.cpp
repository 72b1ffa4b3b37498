/*
 * Drives the reverb through the chip's register writes instead of the unit's own setters, then
 * reads the result back from the unit, its sample output and the chip's sound RAM. One test sets
 * up the hardware engine this way, the other shows a register write clearing the echo.
 */
#include <gtest/gtest.h>

#include "core/registers.h"
#include "reverb/reverb_registers.h"
#include "support/test_chip.h"

namespace quorvel::test {
namespace {

using namespace reg;
using namespace reverb_reg;

uint32_t reverbReg(int index) { return address(reverbOffset(index)); }

TEST(ReverbWiring, ChipRegisterWritesProgramTheHardwareReverb) {
    TestChip chip;
    // The start register counts units of four words, so 0xF000 becomes word 0xF000 * 4 = 0x3C000,
    // for both the base and the position.
    chip.write(address(kWorkAreaStart), 0xF000);
    chip.write(address(H_SPUctrl), kControlReverbEnable);
    chip.write(reverbReg(inputVolumeL), 0x7FFF);
    chip.write(reverbReg(reflectionVolume), 0x7FFF);
    chip.write(reverbReg(combVolume1), 0x7FFF);
    chip.write(reverbReg(sameReflectL), 0x100);
    chip.write(reverbReg(comb1L), 0xF0);
    chip.write(reverbReg(apf1L), 0x200);

    ReverbUnit& reverb = chip.spu->output.reverb;
    EXPECT_EQ(reverb.masterEnable, 1);
    EXPECT_EQ(reverb.workAreaBase, 0x3C000);
    EXPECT_EQ(reverb.workAreaPosition, 0x3C000);
    std::vector<ReverbOutput> out;
    for (int n = 0; n < 132; ++n) {
        out.push_back(reverb.process(n == 0 ? 1000 : 0, 0, reverb_type::kHardware));
    }
    EXPECT_EQ(out[128], (ReverbOutput{0, 0}));
    EXPECT_EQ(out[129], (ReverbOutput{124, 0}));
    EXPECT_EQ(out[130], (ReverbOutput{248, 0}));
    EXPECT_EQ(out[131], (ReverbOutput{124, 0}));
    // The work area is the chip's own sound RAM: the first update's reflection.
    EXPECT_EQ(chip.ramWord(2 * (0x3C000 + 0x400)), 498);
}

TEST(ReverbWiring, AnyWriteAboveTheReverbBlockSilencesTheEcho) {
    TestChip chip;
    chip.write(address(H_SPUctrl), kControlReverbEnable);
    ReverbUnit& reverb = chip.spu->output.reverb;
    reverb.process(1000, 1000, reverb_type::kEcho);
    // Proves the echo line holds sound first; otherwise the zero checked after the write would
    // show nothing.
    ASSERT_NE(reverb.echo.sample(0), 0);

    chip.write(address(0xE10), 0x1234);
    EXPECT_EQ(reverb.echo.sample(0), 0);
    EXPECT_EQ(reverb.echo.framePosition(), 0);
}

} // namespace
} // namespace quorvel::test
