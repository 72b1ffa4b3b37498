/*
 * Runs the tap-line engine inside a whole reverb bench and checks its integer output one sample at
 * a time, for instance the fading echoes of a single impulse. A test fills a register set, passes
 * it to configure, then feeds sends through process. The bench keeps its delay lines between these
 * calls, so a later configure works on whatever earlier samples left behind. Line lengths and gain
 * are read straight from the engine.
 */
#include <gtest/gtest.h>

#include "reverb/tap_line_reverb.h"
#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

using namespace reverb_reg;

// Full input gain and no smoothing on the left, half loss per pass, one left
// line of 100 samples.
Registers halvingTail() {
    // Zeroed first, so lines not named below get length 0 and add no echo of their own.
    Registers r{};
    r[inputVolumeL] = 0x7FFF;
    r[combVolume1] = 0x7FFF;
    r[reflectionVolume] = 0x7FFF;
    r[wallVolume] = 0x8000;
    r[sameReflectL] = 100;
    return r;
}

constexpr int32_t kTapLine = reverb_type::kTapLine;

struct TapLineTest : ::testing::Test {
    ReverbBench bench;
    // Refers into the bench's unit, so it must be declared after bench.
    const TapLineReverb& engine = bench.unit->tapLine;

    TapLineTest() { bench.unit->masterEnable = 1; }
    void configure(const Registers& r) { bench.configure(r); }
    ReverbOutput process(int32_t sendL, int32_t sendR) { return bench.run(sendL, sendR, kTapLine); }
};

TEST_F(TapLineTest, SilentAfterConstruction) {
    configure(Registers{});
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(process(30000, -30000), (ReverbOutput{0, 0}));
    }
}

TEST_F(TapLineTest, TailHalvesEveryHundredSamples) {
    configure(halvingTail());
    EXPECT_EQ(engine.gainLeft(), 21844);
    for (int n = 0; n <= 450; ++n) {
        const ReverbOutput out = process(n == 0 ? 1000 : 0, 0);
        // Each pass through the 100-sample line halves the echo in integers: 332, 166, 83, then 41
        // because 41.5 loses its fraction. The run goes 50 samples past the last echo to show
        // silence between them.
        const int32_t expected = n == 100 ? 332 : n == 200 ? 166 : n == 300 ? 83 : n == 400 ? 41 : 0;
        ASSERT_EQ(out, (ReverbOutput{expected, 0})) << "sample " << n;
    }
}

TEST_F(TapLineTest, RightLinesTakeTheRightRegisters) {
    Registers r{};
    r[inputVolumeR] = 0x7FFF;
    r[combVolume2] = 0x7FFF;
    r[reflectionVolume] = 0x7FFF;
    r[wallVolume] = 0x8000;
    r[sameReflectR] = 100;
    // Longer than a line can be, so it is cut to the capacity. Its echo would come thousands of
    // samples later and cannot disturb the 200 samples checked here.
    r[apf2R] = 9000;
    configure(r);
    EXPECT_EQ(engine.leftLength(0), 0);
    EXPECT_EQ(engine.rightLength(0), 100);
    EXPECT_EQ(engine.rightLength(9), TapLineReverb::kLineCapacity);
    for (int n = 0; n <= 200; ++n) {
        const ReverbOutput out = process(0, n == 0 ? 1000 : 0);
        const int32_t expected = n == 100 ? 332 : n == 200 ? 166 : 0;
        ASSERT_EQ(out, (ReverbOutput{0, expected})) << "sample " << n;
    }
}

TEST_F(TapLineTest, LengthsAreLimitedToTheLines) {
    struct Case {
        uint16_t value;
        int32_t line, cross;
    };
    // Line lengths follow the register up to 8192, cross lengths are 16 times the register up to
    // 16383. So 0x03FF gives 0x3FF0, while 0x0400 would give 16384 and is cut by one.
    const Case cases[] = {
        {0x03FF, 0x03FF, 0x3FF0},
        {0x0400, 0x0400, 16383},
        {8192, 8192, 16383},
        {8193, 8192, 16383},
        {0xFFFF, 8192, 16383},
    };
    for (const Case& c : cases) {
        Registers r{};
        r.fill(c.value);
        configure(r);
        EXPECT_EQ(engine.leftLength(3), c.line) << c.value;
        EXPECT_EQ(engine.rightLength(7), c.line) << c.value;
        EXPECT_EQ(engine.crossLengthA(), c.cross) << c.value;
        EXPECT_EQ(engine.crossLengthB(), c.cross) << c.value;
    }
}

TEST_F(TapLineTest, SendsBeyond16BitsAreClampedBeforeTheSmoother) {
    ReverbBench reference;
    reference.unit->masterEnable = 1;
    Registers r = halvingTail();
    r[reflectionVolume] = 0x2000;
    configure(r);
    reference.configure(r);
    for (int n = 0; n < 300; ++n) {
        // Both benches have the same registers and history; only the sends differ, 40000 against
        // 32767 and -99999 against -32768. Equal output at each sample means the excess left no
        // trace in the smoother.
        ASSERT_EQ(process(n < 50 ? 40000 : -99999, 0), reference.run(n < 50 ? 32767 : -32768, 0, kTapLine))
            << "sample " << n;
    }
}

TEST_F(TapLineTest, LengthZeroLineRecirculatesItsFirstSampleSilently) {
    configure(halvingTail());
    EXPECT_EQ(process(1000, 0), (ReverbOutput{0, 0}));
    // Every silent line now holds 332 in sample 0; give line 1 a length.
    Registers r = halvingTail();
    r[sameReflectL] = 0;
    r[comb1L] = 5;
    configure(r);
    EXPECT_EQ(process(0, 0), (ReverbOutput{332, 0}));
}

TEST_F(TapLineTest, TailSurvivesReconfigurationAndDiesWithoutFeedback) {
    Registers r{};
    r[inputVolumeL] = r[inputVolumeR] = 0x7FFF;
    r[combVolume1] = r[combVolume2] = 0x6000;
    r[combVolume3] = 0x4000;
    r[combVolume4] = 0xC000;
    r[reflectionVolume] = 0x5000;
    r[wallVolume] = 0xF000;
    r[apfOffset1] = 3;
    r[apfOffset2] = 5;
    r[sameReflectL] = 61;
    r[comb2R] = 97;
    r[apf2L] = 40;
    configure(r);
    for (int n = 0; n < 1000; ++n) {
        process(n % 40 < 20 ? 20000 : -20000, n % 30 < 15 ? -15000 : 15000);
    }

    r[wallVolume] = 0;
    configure(r);
    EXPECT_NE(process(0, 0), (ReverbOutput{0, 0}));   // the lines kept their samples
    // Long enough to drain the old tail: 97 is the longest line set above, and 80 is 16 times the
    // larger offset of 5. The sends go on meanwhile, since with the wall volume at 0 they must not
    // reach the output either.
    for (int n = 1; n < 97 + 80; ++n) {
        process(n * 1000, -n * 1000);
    }
    for (int n = 0; n < 500; ++n) {
        ASSERT_EQ(process(30000, -30000), (ReverbOutput{0, 0})) << "sample " << n;
    }
}

TEST_F(TapLineTest, ExtremeRegistersAndSendsStayInsideTheLines) {
    for (uint16_t value : {uint16_t{0xFFFF}, uint16_t{0x8000}, uint16_t{0x7FFF}}) {
        Registers r{};
        r.fill(value);
        configure(r);
        // More samples than the longest length, 16383, so the positions wrap at least once for
        // each register value.
        for (int n = 0; n < 20000; ++n) {
            const ReverbOutput out = process(n % 2 ? INT32_MAX : INT32_MIN, n % 3 ? INT32_MIN : INT32_MAX);
            ASSERT_GE(out.left, -32768);
            ASSERT_LE(out.left, 32767);
        }
    }
}

} // namespace
} // namespace quorvel::test
