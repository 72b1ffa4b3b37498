/*
 * Packs blocks from a filter, a shift and 28 nibbles, decodes them with decodeAdpcmBlock and
 * compares the samples with values worked out by hand. The first-sample vectors check one step of
 * the arithmetic alone; the tests after them check nibble order, clamping and the history that
 * links one sample to the next. The last two go the other way: findDecodeHistory gets a block and
 * samples, and must return a history that decodes to them, or nothing if none can.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "voice/adpcm.h"

namespace quorvel {
namespace {

struct Block {
    uint8_t bytes[16] = {};

    // Byte 0 has the filter in its high four bits and the shift in its low four; byte 1 stays 0.
    // Neither argument is masked, so both must be 0 to 15.
    Block(int filter, int shift, const int8_t (&nibbles)[28]) {
        bytes[0] = static_cast<uint8_t>((filter << 4) | shift);
        for (int i = 0; i < 14; ++i) {
            // The mask keeps the low four bits of a negative nibble, so -3 is stored as 0xD. The
            // even-numbered nibble takes the low half because that half is decoded first.
            bytes[2 + i] = static_cast<uint8_t>((nibbles[2 * i] & 0xF) | ((nibbles[2 * i + 1] & 0xF) << 4));
        }
    }
};

struct FirstSampleCase {
    const char* name;
    int filter;
    int shift;
    int32_t s1;
    int32_t s2;
    int8_t nibble;
    int32_t sample;
};

class AdpcmFirstSample : public testing::TestWithParam<FirstSampleCase> {};

TEST_P(AdpcmFirstSample, Decodes) {
    const FirstSampleCase c = GetParam();
    int8_t nibbles[28] = {};
    nibbles[0] = c.nibble;
    const Block block(c.filter, c.shift, nibbles);
    int32_t out[28];
    decodeAdpcmBlock(block.bytes, {c.s1, c.s2}, out);
    EXPECT_EQ(out[0], c.sample);
}

// A sample is nibble * 4096 >> shift plus the filter's weighted history >> 6, both rounding down,
// then clamped to 16 bits. Filter4BothTaps: 2 * 4096 >> 8 is 32, (122 * 2000 - 60 * 1000) >> 6 is
// 2875, together 2907. Filter4FloorsNegative: -122000 >> 6 is -1907, where truncation would give
// -1906.
INSTANTIATE_TEST_SUITE_P(
    Vectors, AdpcmFirstSample,
    testing::Values(FirstSampleCase{"Shift0Nibble7", 0, 0, 0, 0, 7, 28672},
                    FirstSampleCase{"Shift0NibbleMinus8", 0, 0, 0, 0, -8, -32768},
                    FirstSampleCase{"Shift0Nibble1", 0, 0, 0, 0, 1, 4096},
                    FirstSampleCase{"Shift12Nibble7", 0, 12, 0, 0, 7, 7},
                    FirstSampleCase{"Shift13Nibble7", 0, 13, 0, 0, 7, 3},
                    FirstSampleCase{"Shift13NibbleMinus1Floors", 0, 13, 0, 0, -1, -1},
                    FirstSampleCase{"Shift15NibbleMinus8", 0, 15, 0, 0, -8, -1},
                    FirstSampleCase{"Filter1SumMinus60", 1, 5, -1, 0, 0, -1},
                    FirstSampleCase{"Filter1Clamps", 1, 0, 32767, 0, 7, 32767},
                    FirstSampleCase{"Filter2ClampsLow", 2, 0, -32768, 32767, -8, -32768},
                    FirstSampleCase{"Filter2FromZeroHistory", 2, 4, 0, 0, -3, -768},
                    FirstSampleCase{"Filter3", 3, 12, 1000, -500, 0, 1960},
                    FirstSampleCase{"Filter4FloorsNegative", 4, 12, -1000, 0, 0, -1907},
                    FirstSampleCase{"Filter4BothTaps", 4, 8, 2000, 1000, 2, 2907},
                    // Undefined filters predict nothing.
                    FirstSampleCase{"Filter5ActsAsFilter0", 5, 0, 1000, 1000, 1, 4096},
                    FirstSampleCase{"Filter15ActsAsFilter0", 15, 0, -3000, 5000, -2, -8192}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Adpcm, NibblesRunLowFirstThroughAll28Samples) {
    int8_t nibbles[28];
    // With filter 0 and shift 0 the samples run from -32768 to 28672, so nothing clamps and a
    // swapped pair of nibbles would show.
    for (int i = 0; i < 28; ++i) nibbles[i] = static_cast<int8_t>((i % 16) - 8);
    const Block block(0, 0, nibbles);
    int32_t out[28];
    const AdpcmHistory after = decodeAdpcmBlock(block.bytes, {}, out);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(out[i], nibbles[i] * 4096) << i;
    EXPECT_EQ(after.s1, out[27]);
    EXPECT_EQ(after.s2, out[26]);
}

TEST(Adpcm, ClampedSampleFeedsTheNextPrediction) {
    int8_t nibbles[28] = {7, 0};
    const Block block(1, 0, nibbles);
    int32_t out[28];
    decodeAdpcmBlock(block.bytes, {32767, 0}, out);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], (60 * 32767) >> 6);   // 30719, not the unclamped 59391's prediction
}

TEST(Adpcm, HistoryCarriesTwoSamplesAcrossTheBlock) {
    int8_t nibbles[28] = {};
    nibbles[0] = 1;
    const Block block(2, 0, nibbles);
    int32_t out[28];
    decodeAdpcmBlock(block.bytes, {100, -200}, out);
    // (4096 * 64 + 115 * 100 - 52 * -200) >> 6, then from the new history.
    const int32_t first = (262144 + 11500 + 10400) >> 6;
    EXPECT_EQ(out[0], first);
    // first is 4438 and has become s1, while the old s1 of 100 has moved to s2: (510370 - 5200) >>
    // 6 is 7893.
    EXPECT_EQ(out[1], (115 * first - 52 * 100) >> 6);
}

// Every block of every filter, decoded from histories at and near the 16-bit
// limits (where samples clamp and many histories give the same samples) and
// from ordinary ones: a history is found, and it decodes to the same samples.
TEST(AdpcmHistory, FoundForEveryDecodeAndReproducesIt) {
    const AdpcmHistory histories[] = {{0, 0},          {32767, 32767},  {-32768, -32768}, {32767, -32768},
                                      {-32768, 32767}, {1, -1},         {-1234, 20000},   {30000, 29000},
                                      {-5, 17}};
    // The fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int filter = 0; filter < 16; ++filter) {
        for (int shift : {0, 1, 4, 9, 12, 15}) {
            for (const AdpcmHistory& history : histories) {
                int8_t nibbles[28];
                for (int8_t& n : nibbles) n = static_cast<int8_t>(static_cast<int>(random() % 16) - 8);
                // Loud first nibbles drive the first two samples into the clamp.
                if (history.s1 == 32767) nibbles[0] = nibbles[1] = 7;
                const Block block(filter, shift, nibbles);
                int32_t samples[28];
                decodeAdpcmBlock(block.bytes, history, samples);

                const std::optional<AdpcmHistory> found = findDecodeHistory(block.bytes, samples);
                SCOPED_TRACE(testing::Message() << "filter " << filter << " shift " << shift << " from "
                                                << history.s1 << ", " << history.s2);
                ASSERT_TRUE(found.has_value());
                int32_t again[28];
                decodeAdpcmBlock(block.bytes, *found, again);
                // Samples are compared, not histories: filter 0 ignores the history and clamping
                // can hide it, so the one found may differ from the one used.
                EXPECT_TRUE(std::equal(samples, samples + 28, again));
            }
        }
    }
}

TEST(AdpcmHistory, NoneForSamplesOfAnotherBlock) {
    int8_t nibbles[28] = {};
    nibbles[5] = 3;
    const Block original(2, 4, nibbles);
    int32_t samples[28];
    decodeAdpcmBlock(original.bytes, {1000, -1000}, samples);
    nibbles[5] = 4;   // the block in RAM was rewritten after the decode
    const Block rewritten(2, 4, nibbles);
    // Samples 3 and 4 fix the prediction for sample 5 whatever the starting history, so raising
    // that nibble by 1 moves it by 4096 >> 4 = 256, from 7114 to 7370.
    EXPECT_FALSE(findDecodeHistory(rewritten.bytes, samples).has_value());
    // Samples no history can give: with filter 0 the first one is the nibble alone.
    const Block plain(0, 0, nibbles);
    samples[0] = 5;
    EXPECT_FALSE(findDecodeHistory(plain.bytes, samples).has_value());
}

} // namespace
} // namespace quorvel
