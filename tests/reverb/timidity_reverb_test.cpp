/*
 * Checks the TiMidity-style engine, whose four line lengths come from the sum of a block of
 * registers. Tests build registers with a chosen sum, configure a bench from them, and then either
 * read the lengths and positions or run samples and compare the output. Configuring also silences
 * the lines, which the later tests check after long loud runs and across changes of length.
 */
#include <gtest/gtest.h>

#include "reverb/timidity_reverb.h"
#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

// Registers whose 22 summed entries (apfVolume1 .. apf2R) add up to `sum`.
Registers withSum(int64_t sum) {
    Registers r{};
    // Fills entries to 0xFFFF in turn and puts the rest in the next one: 278528 becomes four full
    // entries and 16388. The 22 entries can hold at most 22 * 0xFFFF; a larger sum would be cut.
    for (int i = reverb_reg::apfVolume1; i <= reverb_reg::apf2R && sum > 0; ++i) {
        r[i] = static_cast<uint16_t>(std::min<int64_t>(sum, 0xFFFF));
        sum -= r[i];
    }
    return r;
}

constexpr int32_t kTimidity = reverb_type::kTimidity;

// A bench with the TiMidity engine enabled and configured from these registers.
std::unique_ptr<ReverbBench> timidityBench(const Registers& r) {
    auto bench = std::make_unique<ReverbBench>();
    bench->unit->masterEnable = 1;
    bench->configure(r);
    return bench;
}

TEST(TimidityReverb, LengthsFollowTheRegisterSum) {
    struct Case {
        int64_t sum;
        int32_t lengths[4];
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1}},
        {4096, {14, 28, 115, 55}},
        {278528, {935, 1853, 7783, 3705}},
        {1000000, {935, 1853, 7783, 3705}},   // limited to the largest room
        {22 * 0xFFFF, {935, 1853, 7783, 3705}},
    };
    for (const Case& c : cases) {
        const auto bench = timidityBench(withSum(c.sum));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(bench->unit->timidity.length(k), c.lengths[k]) << "sum " << c.sum << " line " << k;
        }
    }
}

TEST(TimidityReverb, RegistersOutsideTheSumDoNotChangeTheLengths) {
    Registers r = withSum(4096);
    for (int i : {reverb_reg::apfOffset1, reverb_reg::wallVolume, reverb_reg::inputVolumeL, reverb_reg::inputVolumeR}) {
        r[i] = 0xFFFF;
    }
    EXPECT_EQ(timidityBench(r)->unit->timidity.length(2), 115);
}

TEST(TimidityReverb, ImpulseResponseWithUnitLengths) {
    const auto bench = timidityBench(withSum(0));
    const auto out = impulseResponse(*bench, kTimidity, 1000, 0, 6);
    const ReverbOutput expected[] = {{0, 0}, {0, 0}, {0, 0}, {342, 312}, {199, 86}, {-51, 161}};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(out[n], expected[n]) << "sample " << n;
    }
    // A line of length 1 wraps after each sample, so its position is back at 0.
    EXPECT_EQ(bench->unit->timidity.position(0), 0);
}

TEST(TimidityReverb, LeftOutputStartsLaterThanTheRightInASmallRoom) {
    const auto out = impulseResponse(*timidityBench(withSum(4096)), kTimidity, 1000, 0, 100);
    for (int n = 0; n < 97; ++n) {
        ASSERT_EQ(out[n], (ReverbOutput{0, 0})) << "sample " << n;
    }
    EXPECT_EQ(out[97], (ReverbOutput{0, 312}));
    EXPECT_EQ(out[98], (ReverbOutput{0, 86}));
    EXPECT_EQ(out[99], (ReverbOutput{0, -26}));
}

TEST(TimidityReverb, FirstSampleAfterConfigurationIsSilent) {
    const auto bench = timidityBench(withSum(278528));
    for (int n = 0; n < 5000; ++n) {
        bench->run(20000 - n, -7 * n, kTimidity);
    }
    bench->configure(withSum(278528));
    // A new send needs at least three samples to come out, so anything heard here would be left
    // from the 5000 samples before.
    EXPECT_EQ(bench->run(32767, -32768, kTimidity), (ReverbOutput{0, 0}));
}

// Configuration clears only what the engine has used since the last one;
// a change of lengths in between must still leave every line silent.
TEST(TimidityReverb, ConfigurationSilencesLinesAcrossLengthChanges) {
    const auto bench = timidityBench(withSum(278528));
    const TimidityReverb& engine = bench->unit->timidity;
    auto drive = [&] {
        // 20000 samples go round even the longest line, 7783, more than twice, so no part of a
        // line is left unwritten.
        for (int n = 0; n < 20000; ++n) {
            bench->run(n % 64 < 32 ? 30000 : -30000, n % 50 < 25 ? 25000 : -25000, kTimidity);
        }
    };
    drive();
    bench->configure(withSum(4096));
    EXPECT_TRUE(engine.isSilent());
    drive();
    bench->configure(withSum(278528));
    EXPECT_TRUE(engine.isSilent());
    // Two configurations with no samples between them: the second must not depend on the engine
    // having run.
    bench->configure(withSum(0));
    bench->configure(withSum(278528));
    EXPECT_TRUE(engine.isSilent());
}

TEST(TimidityReverb, ExtremeSendsWrapWithoutFault) {
    const auto bench = timidityBench(withSum(278528));
    for (int n = 0; n < 20000; ++n) {
        bench->run(n % 3 ? INT32_MAX : INT32_MIN, n % 2 ? INT32_MIN : INT32_MAX, kTimidity);
    }
    // The position moves one step per sample and wraps at the length: 20000 - 21 * 935 = 365.
    EXPECT_EQ(bench->unit->timidity.position(0), 20000 % 935);
}

} // namespace
} // namespace quorvel::test
