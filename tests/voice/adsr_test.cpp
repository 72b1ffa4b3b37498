/*
 * Drives an AdsrEnvelope with register words, key on, key off and single steps, and checks its
 * phase, its level and the step loaded for that phase. A word write stores fields and reloads the
 * step only if they belong to the running phase; otherwise they wait until their phase is entered.
 * Key on starts attack at level 0, attack gives way to decay at 0x7FFF, decay to sustain below a
 * threshold, and key off enters release. Several tests set phase, level or counter directly
 * instead of playing up to them.
 */
#include <gtest/gtest.h>

#include "voice/adsr_envelope.h"

namespace quorvel {
namespace {

// ADSR word 1 from its fields.
uint16_t word1(int attackExp, int attackRate, int decayRate, int sustainLevel) {
    // Fields are not masked, so one that is too large spills into its neighbour: attackRate goes
    // up to 127, decayRate and sustainLevel up to 15. word1(1, 0x55, 0xA, 0x3) gives 0xD5A3.
    return static_cast<uint16_t>(attackExp << 15 | attackRate << 8 | decayRate << 4 | sustainLevel);
}
// ADSR word 2 from its fields.
uint16_t word2(int sustainExp, int sustainDecrease, int sustainRate, int releaseExp, int releaseRate) {
    // The sustain rate has 7 bits, the release rate 5, and bit 13 stays 0: word2(1, 1, 0x6B, 1,
    // 0x13) gives 0xDAF3.
    return static_cast<uint16_t>(sustainExp << 15 | sustainDecrease << 14 | sustainRate << 6 | releaseExp << 5 |
                                 releaseRate);
}

void expectStep(const EnvelopeStep& s, int32_t decreasing, int32_t exponential, int32_t rate) {
    EXPECT_EQ(s.decreasing, decreasing);
    EXPECT_EQ(s.exponential, exponential);
    EXPECT_EQ(s.rate, rate);
}

TEST(AdsrEnvelope, WordsDecodeEveryField) {
    AdsrEnvelope env;
    env.writeWord1(word1(1, 0x55, 0xA, 0x3));
    env.writeWord2(word2(1, 1, 0x6B, 1, 0x13));
    EXPECT_EQ(env.attackExponential, 1);
    EXPECT_EQ(env.attackRate, 0x55);
    EXPECT_EQ(env.decayRate, 0xA);
    EXPECT_EQ(env.sustainLevel, 0x3);
    EXPECT_EQ(env.sustainExponential, 1);
    EXPECT_EQ(env.sustainDecrease, 1);
    EXPECT_EQ(env.sustainRate, 0x6B);
    EXPECT_EQ(env.releaseExponential, 1);
    EXPECT_EQ(env.releaseRate, 0x13);
    // Off: no step changes.
    expectStep(env.stepper, 0, 0, 0);
}

TEST(AdsrEnvelope, AttackRate0EntersDecayInTheSampleItReachesFullLevel) {
    AdsrEnvelope env;
    env.writeWord1(word1(0, 0, 5, 0));
    env.keyOn();
    env.step();
    env.step();
    EXPECT_EQ(env.phase, kPhaseAttack);
    env.step();
    EXPECT_EQ(env.stepper.level, 0x7FFF);
    EXPECT_EQ(env.phase, kPhaseDecay);
    // The call that reaches the top also loads the decay step: an exponential decrease at four
    // times the 4-bit rate, 5 * 4 = 20.
    expectStep(env.stepper, 1, 1, 20);
}

TEST(AdsrEnvelope, SustainLevel15LeavesDecayAfterTheFirstDecayStep) {
    AdsrEnvelope env;
    env.writeWord1(word1(0, 0, 15, 15));   // slow decay: the threshold alone decides
    env.writeWord2(word2(1, 1, 0x33, 0, 0));
    env.keyOn();
    for (int n = 0; n < 3; ++n) env.step();
    EXPECT_EQ(env.phase, kPhaseDecay);
    // Level 15 puts the threshold at (15 + 1) * 2048 = 32768, above the highest level, 32767.
    // Decay still lasts one step, because the threshold is tested when decay steps and not when it
    // is entered.
    env.step();
    EXPECT_EQ(env.phase, kPhaseSustain);
    expectStep(env.stepper, 1, 1, 0x33);
}

TEST(AdsrEnvelope, DecayRunsUntilBelowTheSustainThreshold) {
    AdsrEnvelope env;
    env.writeWord1(word1(0, 0, 0, 0));   // threshold 2048, each step halves
    env.keyOn();
    for (int n = 0; n < 3; ++n) env.step();
    // Halving rounds down, so 32767 goes to 16383. 4095 is not yet below 2048, so it takes the
    // fourth step to leave decay.
    const int32_t expected[] = {16383, 8191, 4095, 2047};
    for (int32_t level : expected) {
        EXPECT_EQ(env.phase, kPhaseDecay);
        env.step();
        EXPECT_EQ(env.stepper.level, level);
    }
    EXPECT_EQ(env.phase, kPhaseSustain);
}

TEST(AdsrEnvelope, AttackRate127StaysInAttackAtLevel0) {
    AdsrEnvelope env;
    env.writeWord1(word1(0, 127, 0, 0));
    env.keyOn();
    // 70000 is more than 65536, so even a rate that stepped once in 65536 samples would show.
    for (int n = 0; n < 70000; ++n) env.step();
    EXPECT_EQ(env.phase, kPhaseAttack);
    EXPECT_EQ(env.stepper.level, 0);
}

TEST(AdsrEnvelope, KeyOffReleasesFromTheCurrentLevel) {
    struct Case {
        int releaseRate;
        int32_t stepRate;
    };
    // The 5-bit release rate counts four times, 30 * 4 = 120, but 31 becomes 127, the rate that
    // never steps, and not 124.
    for (Case c : {Case{0, 0}, Case{30, 120}, Case{31, 127}}) {
        AdsrEnvelope env;
        env.writeWord2(word2(0, 0, 0, 1, c.releaseRate));
        env.phase = kPhaseSustain;
        env.stepper.level = 0x1234;
        env.keyOff();
        EXPECT_EQ(env.phase, kPhaseRelease);
        EXPECT_EQ(env.stepper.level, 0x1234);
        expectStep(env.stepper, 1, 1, c.stepRate);
    }
}

TEST(AdsrEnvelope, ReleaseRate31HoldsTheLevel) {
    AdsrEnvelope env;
    env.writeWord2(word2(0, 0, 0, 0, 31));
    env.stepper.level = 0x4000;
    env.keyOff();
    for (int n = 0; n < 70000; ++n) env.step();
    EXPECT_EQ(env.stepper.level, 0x4000);
}

TEST(AdsrEnvelope, KeyOnRestartsAttackAndKeepsTheCounter) {
    AdsrEnvelope env;
    env.writeWord1(word1(1, 0x22, 0, 0));
    env.stepper.level = 0x3000;
    env.stepper.counter = 77;
    env.phase = kPhaseRelease;
    env.keyOn();
    EXPECT_EQ(env.phase, kPhaseAttack);
    EXPECT_EQ(env.stepper.level, 0);
    EXPECT_EQ(env.stepper.counter, 77);
    expectStep(env.stepper, 0, 1, 0x22);
}

TEST(AdsrEnvelope, FirstAttackStepDependsOnTheRunningCounter) {
    // Rate 48 steps on even counter values; the counter runs between key ons.
    AdsrEnvelope env;
    env.writeWord1(word1(0, 48, 0, 0));
    env.keyOn();
    env.step();   // counter 1
    EXPECT_EQ(env.stepper.level, 0);
    // Had key on reset the counter, the next step would see 1 again and the level would stay 0.
    env.keyOn();
    env.step();   // counter 2
    EXPECT_EQ(env.stepper.level, 7);
}

TEST(AdsrEnvelope, SilenceStopsAtLevel0) {
    AdsrEnvelope env;
    env.writeWord1(word1(0, 0, 0, 0));
    env.keyOn();
    env.step();
    env.stepper.counter = 9;
    env.silence();
    EXPECT_EQ(env.phase, kPhaseOff);
    EXPECT_EQ(env.stepper.level, 0);
    EXPECT_EQ(env.stepper.counter, 9);
    expectStep(env.stepper, 0, 0, 127);
}

// A word write changes the step only for the phase that runs, never the level.
struct WordWriteCase {
    const char* name;
    int32_t phase;
    bool secondWord;
    uint16_t value;
    int32_t decreasing, exponential, rate;   // expected step afterwards
};

class AdsrWordWrite : public ::testing::TestWithParam<WordWriteCase> {};

TEST_P(AdsrWordWrite, ChangesOnlyTheRunningPhasesStep) {
    const WordWriteCase c = GetParam();
    AdsrEnvelope env;
    env.phase = c.phase;
    // No case writes a rate of 99, so finding 1, 0, 99 afterwards proves that the write left the
    // running step alone.
    env.stepper.set(1, 0, 99);
    env.stepper.level = 0x2345;
    if (c.secondWord) env.writeWord2(c.value);
    else env.writeWord1(c.value);
    EXPECT_EQ(env.phase, c.phase);
    EXPECT_EQ(env.stepper.level, 0x2345);
    expectStep(env.stepper, c.decreasing, c.exponential, c.rate);
}

// Decay and release take their field times four, 7 * 4 = 28 and 3 * 4 = 12, and both decrease;
// decay is exponential whatever the attack's bit says. Rows that expect 1, 0, 99 write a word with
// no field for the running phase.
INSTANTIATE_TEST_SUITE_P(
    Phases, AdsrWordWrite,
    ::testing::Values(WordWriteCase{"Word1InAttack", kPhaseAttack, false, word1(1, 0x41, 7, 2), 0, 1, 0x41},
                      WordWriteCase{"Word1InDecay", kPhaseDecay, false, word1(1, 0x41, 7, 2), 1, 1, 28},
                      WordWriteCase{"Word1InSustain", kPhaseSustain, false, word1(1, 0x41, 7, 2), 1, 0, 99},
                      WordWriteCase{"Word1InRelease", kPhaseRelease, false, word1(1, 0x41, 7, 2), 1, 0, 99},
                      WordWriteCase{"Word2InSustain", kPhaseSustain, true, word2(1, 0, 0x50, 0, 3), 0, 1, 0x50},
                      WordWriteCase{"Word2InRelease", kPhaseRelease, true, word2(0, 0, 0x50, 1, 3), 1, 1, 12},
                      WordWriteCase{"Word2Release31", kPhaseRelease, true, word2(0, 0, 0, 0, 31), 1, 0, 127},
                      WordWriteCase{"Word2InAttack", kPhaseAttack, true, word2(1, 1, 0x50, 1, 3), 1, 0, 99},
                      WordWriteCase{"Word2InOff", kPhaseOff, true, word2(1, 1, 0x50, 1, 3), 1, 0, 99}),
    [](const ::testing::TestParamInfo<WordWriteCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The envelope's quiet steps also keep the phase: attack at the top and a
// decay under the sustain threshold change phase at once.
TEST(AdsrEnvelope, QuietStepsKeepLevelAndPhase) {
    struct Case {
        int32_t phase;
        int32_t level;
        uint16_t word1;
        uint16_t word2;
    };
    const Case cases[] = {
        {kPhaseAttack, 0x7FFF, word1(0, 127, 5, 8), word2(0, 0, 127, 0, 0)},   // takes decay at once
        {kPhaseAttack, 0x7000, word1(0, 127, 5, 8), word2(0, 0, 127, 0, 0)},   // rate 127 holds
        {kPhaseAttack, 0x1000, word1(1, 90, 5, 8), word2(0, 0, 127, 0, 0)},
        {kPhaseDecay, 0x3000, word1(0, 0, 15, 8), word2(0, 0, 127, 0, 0)},     // under 0x4800: sustain at once
        {kPhaseDecay, 0x7000, word1(0, 0, 15, 2), word2(0, 0, 127, 0, 0)},
        {kPhaseSustain, 0x5000, word1(0, 0, 0, 8), word2(0, 1, 100, 0, 0)},
        {kPhaseSustain, 0x7FFF, word1(0, 0, 0, 8), word2(0, 0, 40, 0, 0)},     // an increase held at the top
        {kPhaseRelease, 0x2000, word1(0, 0, 0, 8), word2(0, 0, 0, 1, 28)},
    };
    for (const Case& c : cases) {
        AdsrEnvelope e;
        // The words go in while the new envelope is off, so they only store fields; the key call
        // below then loads the step from them.
        e.writeWord1(c.word1);
        e.writeWord2(c.word2);
        if (c.phase == kPhaseRelease) e.keyOff();
        else e.keyOn();
        // Setting the phase loads no step, so decay and sustain get theirs by hand, as if they had
        // been entered. Attack and release have it from the key call.
        e.phase = c.phase;
        if (c.phase == kPhaseDecay) e.stepper.set(1, 1, e.decayRate * 4);
        if (c.phase == kPhaseSustain) e.stepper.set(e.sustainDecrease, e.sustainExponential, e.sustainRate);
        // Must come after keyOn, which sets the level to 0.
        e.stepper.level = c.level;
        e.stepper.counter = 0x100;
        const int32_t quiet = e.quietSteps();
        // Forever can't be run to its end, so 0x8001 = 32769 steps are checked instead.
        const int32_t checked = quiet == EnvelopeStep::kQuietForever ? 0x8001 : quiet;
        for (int32_t n = 0; n < checked; ++n) e.step();
        EXPECT_EQ(e.phase, c.phase) << "phase " << c.phase << " level " << c.level;
        EXPECT_EQ(e.stepper.level, c.level) << "phase " << c.phase << " level " << c.level;
        if (quiet == EnvelopeStep::kQuietForever) continue;
        // The count must be exact and not just a lower bound: one more step has to change the
        // level or the phase. Where the count is 0, as for attack at 0x7FFF, this is the first
        // step taken.
        e.step();
        EXPECT_TRUE(e.phase != c.phase || e.stepper.level != c.level) << "phase " << c.phase << " level " << c.level;
    }
}

} // namespace
} // namespace quorvel
