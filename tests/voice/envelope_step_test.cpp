/*
 * Steps a bare EnvelopeStep sample by sample and pins the level and counter it reaches. Tests call
 * set with direction (1 falls), curve (1 exponential) and rate, put in a starting level where zero
 * won't do, then step. The counter advances with the steps, wraps at 0x8000 and decides which of
 * them may move the level. The closing sweep holds quietSteps and skipQuiet to what plain stepping
 * does.
 */
#include <gtest/gtest.h>

#include <vector>

#include "voice/envelope_step.h"

namespace quorvel {
namespace {

// Records after stepping, so index 0 is the level after the first step; the envelope is taken by
// reference and stays advanced for whatever the test does next.
std::vector<int32_t> run(EnvelopeStep& e, int samples) {
    std::vector<int32_t> levels;
    for (int n = 0; n < samples; ++n) {
        e.step();
        levels.push_back(e.level);
    }
    return levels;
}

TEST(EnvelopeStep, AttackRate0LinearCapsInTheThirdSample) {
    EnvelopeStep e;
    e.set(0, 0, 0);
    // k is rate >> 2 and m is rate & 3, both 0 here, so a step is 7 x 2048 = 14336; the third
    // would reach 43008 and is held at 0x7FFF.
    EXPECT_EQ(run(e, 4), (std::vector<int32_t>{14336, 28672, 0x7FFF, 0x7FFF}));
}

TEST(EnvelopeStep, AttackRate48StepsOnEvenCounterValues) {
    EnvelopeStep e;
    e.set(0, 0, 48);
    // The counter moves before it is tested: it reads 1 on the first step, which is quiet, and 2
    // on the second, which adds 7.
    EXPECT_EQ(run(e, 5), (std::vector<int32_t>{0, 7, 7, 14, 14}));
    EXPECT_EQ(e.counter, 5);
}

// Linear increase from 0: how often the level moves and by how much.
struct IncreaseCase {
    int32_t rate;
    int samples;
    int expectedSteps;
    int32_t expectedStep;
};

class EnvelopeIncreaseTiming : public ::testing::TestWithParam<IncreaseCase> {};

TEST_P(EnvelopeIncreaseTiming, StepsAtThePeriodOfTheRate) {
    const IncreaseCase c = GetParam();
    EnvelopeStep e;
    e.set(0, 0, c.rate);
    int steps = 0;
    int32_t previous = 0;
    for (int n = 0; n < c.samples; ++n) {
        e.step();
        // No row comes near 0x7FFF (the highest ends at 2 x 10240 = 20480), so the cap can't
        // shorten a step or hide one from the count.
        if (e.level != previous) {
            EXPECT_EQ(e.level - previous, c.expectedStep) << "sample " << n;
            ++steps;
        }
        previous = e.level;
    }
    EXPECT_EQ(steps, c.expectedSteps);
}

// 65536 samples are two turns of the counter. Rate 126 still steps twice because the period stays
// at 32768 past k 26, while m 2 gives 7 - 2 = 5.
INSTANTIATE_TEST_SUITE_P(Rates, EnvelopeIncreaseTiming,
                         ::testing::Values(IncreaseCase{2, 2, 2, 10240},          // k 0, m 2: 5 x 2048
                                           IncreaseCase{41, 100, 100, 12},        // k 10, m 1: 6 x 2
                                           IncreaseCase{44, 1000, 1000, 7},       // k 11: +7 every sample
                                           IncreaseCase{48, 1000, 500, 7},        // k 12: every 2nd
                                           IncreaseCase{51, 1000, 500, 4},        // k 12, m 3
                                           IncreaseCase{56, 1000, 125, 7},        // k 14: every 8th
                                           IncreaseCase{100, 65536, 4, 7},        // k 25: every 16384th
                                           IncreaseCase{104, 65536, 2, 7},        // k 26: counter wrap only
                                           IncreaseCase{126, 65536, 2, 5},        // k 31
                                           IncreaseCase{127, 65536, 0, 0}));      // never steps

TEST(EnvelopeStep, ExponentialIncreaseSlowsAbove0x5FFF) {
    EnvelopeStep low;
    low.set(0, 1, 8);   // k 2: 7 x 512
    low.level = 0x5FFF;
    low.step();
    // The level before the step picks the pace: 0x5FFF still gains the full 3584, although that
    // carries it past 0x6000.
    EXPECT_EQ(low.level, 0x5FFF + 3584);

    EnvelopeStep high;
    high.set(0, 1, 8);
    high.level = 0x6000;
    high.step();
    EXPECT_EQ(high.level, 0x6000 + 896);   // 7 x (2048 >> 4)

    // k 11 + s 2 = 13: the period grows fourfold instead, base step 1.
    EnvelopeStep slow;
    slow.set(0, 1, 44);
    slow.level = 0x6000;
    EXPECT_EQ(run(slow, 8), (std::vector<int32_t>{0x6000, 0x6000, 0x6000, 0x6007, 0x6007, 0x6007, 0x6007, 0x600E}));
}

TEST(EnvelopeStep, ExponentialDecreaseFromLevel1ReachesZeroInOneStep) {
    EnvelopeStep e;
    e.set(1, 1, 0);
    e.level = 1;
    e.step();
    // Half of 1 is rounded up to a drop of 1; rounded towards zero, the level would stick at 1.
    EXPECT_EQ(e.level, 0);
    e.step();
    EXPECT_EQ(e.level, 0);
}

TEST(EnvelopeStep, DecayRate0TakesHalfTheLevelRoundedDown) {
    EnvelopeStep e;
    e.set(1, 1, 0);
    e.level = 0x7FFF;
    EXPECT_EQ(run(e, 3), (std::vector<int32_t>{16383, 8191, 4095}));
}

TEST(EnvelopeStep, LinearDecreaseGoesNegativeForOneSampleThenZero) {
    EnvelopeStep e;
    e.set(1, 0, 0);   // 8 x -2048
    e.level = 5;
    // The step that crosses zero is not clamped: 5 becomes -16379, and only the next step brings
    // it to 0, so a reader of level must expect one negative value.
    EXPECT_EQ(run(e, 3), (std::vector<int32_t>{5 - 16384, 0, 0}));
}

TEST(EnvelopeStep, ReleaseRate30StepsOnceEvery32768Samples) {
    EnvelopeStep e;
    e.set(1, 0, 120);   // k 30: 8 x (-2048 >> 30) = -8
    e.level = 1000;
    run(e, 32767);
    EXPECT_EQ(e.level, 1000);
    e.step();   // counter wraps to 0
    EXPECT_EQ(e.counter, 0);
    EXPECT_EQ(e.level, 992);
}

TEST(EnvelopeStep, Rate127NeverMovesADecreasingLevel) {
    EnvelopeStep e;
    e.set(1, 0, 127);
    e.level = 1234;
    run(e, 40000);
    EXPECT_EQ(e.level, 1234);
}

TEST(EnvelopeStep, SetKeepsLevelAndCounter) {
    EnvelopeStep e;
    e.set(0, 0, 48);
    run(e, 3);
    // Three samples at rate 48 make one step, at counter 2. The new settings must take over that
    // level and the counter's phase, not restart them.
    e.set(1, 1, 8);
    EXPECT_EQ(e.counter, 3);
    EXPECT_EQ(e.level, 7);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// quietSteps: exactly that many steps leave the level alone and the next one
// moves it, over every rate, direction and curve from levels and counters
// at the edges (the exponential knee, the top, above it, the wrap of the
// counter).
TEST(EnvelopeStep, QuietStepsAreTheStepsBeforeTheLevelMoves) {
    const int32_t levels[] = {0, 1, 0x5FFF, 0x6000, 0x7FFE, 0x7FFF, 0x8000, -5};
    const int32_t counters[] = {0, 0x3FF, 0x7FFF, 0x1234};
    for (int32_t rate = 0; rate < 128; ++rate) {
        for (int32_t direction = 0; direction < 2; ++direction) {
            for (int32_t curve = 0; curve < 2; ++curve) {
                for (const int32_t level : levels) {
                    for (const int32_t counter : counters) {
                        EnvelopeStep e;
                        e.set(direction, curve, rate);
                        e.level = level;
                        e.counter = counter;
                        // For a linear rise at rate 48 from level 0, counter 0 gives 1 quiet step
                        // (1 is odd, 2 moves), while counter 0x7FFF gives none, as the next step
                        // wraps to 0.
                        const int32_t quiet = e.quietSteps();
                        // A whole turn of the counter shows "forever".
                        const int32_t checked = quiet == EnvelopeStep::kQuietForever ? 0x8001 : quiet;
                        // Copied before the loop, so skipQuiet starts from the same counter as the
                        // stepping it must match.
                        EnvelopeStep skipped = e;
                        for (int32_t n = 0; n < checked; ++n) e.step();
                        ASSERT_EQ(e.level, level) << "rate " << rate << " decreasing " << direction << " exponential "
                                                  << curve << " level " << level << " counter " << counter;
                        skipped.skipQuiet(checked);
                        ASSERT_EQ(skipped.counter, e.counter);
                        if (quiet == EnvelopeStep::kQuietForever) continue;
                        e.step();
                        ASSERT_NE(e.level, level) << "rate " << rate << " decreasing " << direction << " exponential "
                                                  << curve << " level " << level << " counter " << counter;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace quorvel
