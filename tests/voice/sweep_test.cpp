/*
 * Checks how a volume register write becomes a fixed volume or a sweep, and how stepping moves it.
 * With bit 15 clear, the write sets the volume at once. With it set, the write loads the stepper
 * from the volume in force, and currentVolume follows at the next step. The stepper's level is
 * twice the volume's magnitude, and the phase bit supplies the sign. The last case compares
 * skipping a quiet run with stepping through it.
 */
#include <gtest/gtest.h>

#include "voice/sweep_volume.h"

namespace quorvel {
namespace {

struct FixedCase {
    uint16_t value;
    int32_t volume;
};

class SweepFixedVolume : public ::testing::TestWithParam<FixedCase> {};

// Bit 14 is the sign: 0x5000 gives 0x1000 - 0x4000 = -12288. The step at the end must leave a
// fixed volume alone.
TEST_P(SweepFixedVolume, DecodesBits0To14AsSigned15BitAndAppliesAtOnce) {
    SweepVolume v;
    v.write(GetParam().value);
    EXPECT_EQ(v.sweepMode, 0);
    EXPECT_EQ(v.fixedVolume, GetParam().volume);
    EXPECT_EQ(v.currentVolume, GetParam().volume);
    v.step();
    EXPECT_EQ(v.currentVolume, GetParam().volume);
}

INSTANTIATE_TEST_SUITE_P(Values, SweepFixedVolume,
                         ::testing::Values(FixedCase{0x0000, 0}, FixedCase{0x3FFF, 16383}, FixedCase{0x4000, -16384},
                                           FixedCase{0x7FFF, -1}, FixedCase{0x1234, 0x1234},
                                           FixedCase{0x5000, 0x1000 - 0x4000}));

TEST(SweepVolume, SweepModeDecodesTheStepAndStartsFromTheVolumeInForce) {
    SweepVolume v;
    v.write(0x4000 | 100);   // fixed -16284
    // Bit 15 selects the sweep, 14 exponential, 13 decrease, 12 negative phase, and the low bits
    // hold the rate.
    v.write(0x8000 | 0x4000 | 0x2000 | 0x1000 | 0x55);
    EXPECT_EQ(v.sweepMode, 1);
    EXPECT_EQ(v.exponential, 1);
    EXPECT_EQ(v.decrease, 1);
    EXPECT_EQ(v.negativePhase, 1);
    EXPECT_EQ(v.sweepRate, 0x55);
    EXPECT_EQ(v.stepper.decreasing, 1);
    EXPECT_EQ(v.stepper.exponential, 1);
    EXPECT_EQ(v.stepper.rate, 0x55);
    EXPECT_EQ(v.stepper.level, 2 * 16284);
    EXPECT_EQ(v.currentVolume, -16284);   // moved only by the step
}

TEST(SweepVolume, SweepStepHalvesTheLevelIntoTheVolume) {
    SweepVolume v;
    v.write(0x8000 | 0);   // increase, linear, rate 0: +14336 per sample
    v.step();
    EXPECT_EQ(v.stepper.level, 14336);
    EXPECT_EQ(v.currentVolume, 7168);
    for (int n = 0; n < 3; ++n) v.step();
    // Four steps would add up to 57344, but the level stops at 32767, which halves to 16383.
    EXPECT_EQ(v.currentVolume, 16383);
}

TEST(SweepVolume, NegativePhaseGivesANegativeVolume) {
    SweepVolume v;
    v.write(0x8000 | 0x1000 | 0);
    v.step();
    EXPECT_EQ(v.currentVolume, -7168);
    // A fixed -16384 switched to a held sweep starts from level 32768.
    v.write(0x4000);
    // Rate 127 never moves the level, so the step changes nothing but the sign and the halving:
    // 32768 becomes -16384.
    v.write(0x8000 | 0x1000 | 127);
    EXPECT_EQ(v.stepper.level, 32768);
    v.step();
    EXPECT_EQ(v.currentVolume, -16384);
}

TEST(SweepVolume, ClearDecodedZeroesTheRegisterFieldsButNotTheStep) {
    SweepVolume v;
    v.write(0x8000 | 0x2000 | 3);
    v.stepper.level = 99;
    v.clearDecoded();
    EXPECT_EQ(v.sweepMode, 0);
    EXPECT_EQ(v.sweepRate, 0);
    EXPECT_EQ(v.currentVolume, 0);
    EXPECT_EQ(v.stepper.level, 99);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Through its quiet steps a volume applies quietVolume, whatever the step
// before it left, and skipping them lands where stepping does.
TEST(SweepVolume, QuietStepsApplyTheQuietVolume) {
    const uint16_t values[] = {0x1234, 0x4321, 0x8000 | 0x7F, 0x8000 | 0x1000 | 0x40, 0x8000 | 0x2000 | 0x4000 | 0x50,
                               0x8000 | 0x30};
    for (const uint16_t value : values) {
        SweepVolume stepped;
        stepped.write(0x2000);   // a volume in force for the sweep to start from
        stepped.write(value);
        stepped.stepper.counter = 0x7F0;
        // Copied before any step, so both volumes start from the same counter and level.
        SweepVolume skipped = stepped;
        const int32_t quiet = stepped.quietSteps();
        // An endless quiet run has no length to loop over, so 0x8001 steps stand for it, and the
        // skip below gets the same count.
        const int32_t checked = quiet == EnvelopeStep::kQuietForever ? 0x8001 : quiet;
        // Can differ from currentVolume here: with 0x9040 the volume in force is still 8192, while
        // the negative phase makes every quiet step apply -8192.
        const int32_t volume = stepped.quietVolume();
        for (int32_t n = 0; n < checked; ++n) {
            stepped.step();
            ASSERT_EQ(stepped.currentVolume, volume) << std::hex << value << " step " << n;
        }
        skipped.skipQuiet(checked);
        EXPECT_EQ(skipped.currentVolume, stepped.currentVolume) << std::hex << value;
        EXPECT_EQ(skipped.stepper.counter, stepped.stepper.counter) << std::hex << value;
        EXPECT_EQ(skipped.stepper.level, stepped.stepper.level) << std::hex << value;
    }
}

} // namespace
} // namespace quorvel
