/*
 * Checks when the noise generator steps, how its shift register feeds back, and which value voices
 * read from it. The state is a sample counter, a clock and a 32-bit register: clockNoise advances
 * it by one sample, and noiseValue reads the register's upper half. The first cases rely on
 * stepCounters, which turns register changes into the counter values at which they happened. The
 * last case holds clockNoiseBlock to the same values and end state as single clocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "voice/noise.h"

namespace quorvel {
namespace {

// The shift register never stays put when it steps (it cannot reach 0 from 1),
// so a change marks a step.
std::vector<int32_t> stepCounters(NoiseGenerator& noise, int samples) {
    std::vector<int32_t> at;
    for (int n = 0; n < samples; ++n) {
        // Read before the clock, which advances the counter: the first step is thus recorded as 0.
        const int32_t counter = noise.stepCounter;
        const int32_t before = noise.shiftRegister;
        clockNoise(noise);
        if (noise.shiftRegister != before) at.push_back(counter);
    }
    return at;
}

// The default clock is 16, so steps lie 2^19 / 16 = 32768 samples apart, the first at counter 0.
TEST(Noise, Clock16StepsSixteenTimesIn2To19SamplesEvenlySpread) {
    NoiseGenerator noise;
    const std::vector<int32_t> at = stepCounters(noise, 1 << 19);
    ASSERT_EQ(at.size(), 16u);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(at[n], n * 32768);
    EXPECT_EQ(noise.stepCounter, 1 << 19);
}

TEST(Noise, ClockAtOrAbove2To19StepsEverySample) {
    for (int32_t clock : {1 << 19, 7 << 17}) {
        NoiseGenerator noise;
        noise.noiseClock = clock;
        EXPECT_EQ(stepCounters(noise, 5000).size(), 5000u);
    }
}

// Clock 5 << 4 is 80. Starting at 12345 puts the window across a wrap of the 19 bits, and the
// count must not depend on that alignment.
TEST(Noise, AnyWindowOf2To19SamplesHoldsExactlyClockSteps) {
    NoiseGenerator noise;
    noise.noiseClock = 5 << 4;
    noise.stepCounter = 12345;
    EXPECT_EQ(stepCounters(noise, 1 << 19).size(), 80u);
}

TEST(Noise, ShiftRegisterFeedsBackBits31_21_1_0) {
    NoiseGenerator noise;
    noise.noiseClock = 1 << 19;
    std::vector<int32_t> seen;
    for (int n = 0; n < 4; ++n) {
        clockNoise(noise);
        seen.push_back(noise.shiftRegister);
    }
    // From 1: bit 0 alone feeds 1 (3), bits 1 and 0 cancel (6), bit 1 alone feeds 1 (13), bit 0
    // alone feeds 1 (27).
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 6, 13, 27}));

    noise.shiftRegister = static_cast<int32_t>(0x80200000u);   // bits 31 and 21 cancel
    clockNoise(noise);
    EXPECT_EQ(noise.shiftRegister, 0x00400000);
    noise.shiftRegister = static_cast<int32_t>(0x80000000u);
    clockNoise(noise);
    EXPECT_EQ(noise.shiftRegister, 1);
}

TEST(Noise, ValueShiftsLeftWithFormerBit15EnteringAtBit0) {
    NoiseGenerator noise;
    noise.noiseClock = 1 << 19;
    noise.shiftRegister = static_cast<int32_t>(0x5A5AC3C3u);
    for (int n = 0; n < 40; ++n) {
        const int32_t before = noiseValue(noise);
        // Must be taken before the clock, which moves this bit up into the half that noiseValue
        // reads.
        const int32_t bit15 = (noise.shiftRegister >> 15) & 1;
        clockNoise(noise);
        EXPECT_EQ(noiseValue(noise), static_cast<int16_t>(((before << 1) | bit15) & 0xFFFF)) << n;
    }
}

TEST(Noise, ValueIsTheUpper16BitsSigned) {
    NoiseGenerator noise;
    EXPECT_EQ(noiseValue(noise), 0);
    noise.shiftRegister = static_cast<int32_t>(0xFFFE1234u);
    EXPECT_EQ(noiseValue(noise), -2);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A block of noise clocks is the same as clocking sample by sample, across
// the wrap of the 19 counted bits and of the whole counter.
TEST(Noise, ABlockClocksAsSampleBySample) {
    // 0x7FFF0 and 0x7FFFF wrap the low 19 bits within the block, INT32_MAX - 100 wraps the whole
    // counter, and -7 passes through zero.
    const int32_t counters[] = {0, 5, 0x7FFF0, 0x7FFFF, 0x12345, INT32_MAX - 100, -7};
    const int32_t clocks[] = {16, 0, 1, 0x30, 0x1000, 0x7FFFF, 0x80000, 0x300000};
    for (const int32_t counter : counters) {
        for (const int32_t clock : clocks) {
            NoiseGenerator blockwise{static_cast<int32_t>(0x9E3779B9u), counter, clock};
            NoiseGenerator frameByFrame = blockwise;
            int32_t values[300];
            clockNoiseBlock(blockwise, 300, values);
            for (int t = 0; t < 300; ++t) {
                clockNoise(frameByFrame);
                ASSERT_EQ(values[t], noiseValue(frameByFrame)) << "counter " << counter << " clock " << clock;
            }
            // The end state must match too, because the next block continues from it.
            EXPECT_EQ(blockwise.shiftRegister, frameByFrame.shiftRegister);
            EXPECT_EQ(blockwise.stepCounter, frameByFrame.stepCounter);
        }
    }
}

} // namespace
} // namespace quorvel
