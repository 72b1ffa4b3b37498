// The plug-in's decoder, with its constant filters, unrolled loops and the
// clamps it leaves out, against the tools' plain reference decoder, which
// follows the arithmetic step by step: every filter the header can name,
// every shift, every nibble pair in every byte, from histories at the edges.
#include <gtest/gtest.h>

#include <cstdint>

#include "adpcm/adpcm_reference_decoder.h"
#include "voice/adpcm.h"

namespace quorvel {
namespace {

// The chip only ever hands back decoded, 16-bit samples, but the history is
// an int32 and the clamp-free paths must test it rather than assume it, so
// values beyond 16 bits come too: just past the range, and far past it (2^23
// still keeps every filter's products inside int32).
constexpr int32_t kHistoryEdges[] = {-(1 << 23), -32769, -32768, -32767, -1, 0, 1, 32767, 32768, 1 << 23};

// How the 14 data bytes follow from the pattern's byte b. Each byte position
// takes all 256 values as b runs through them, so every nibble pair meets
// every position of the unrolled loops.
enum class Pattern {
    Repeated,   // every byte b: runs that drive the history onto the rails
    Rotating,   // byte j is b + 0x4B j: ever-changing pairs
};

uint8_t dataByte(Pattern pattern, int b, int j) {
    return static_cast<uint8_t>(pattern == Pattern::Repeated ? b : b + 0x4B * j);
}

class AdpcmOracle : public testing::TestWithParam<int> {};

TEST_P(AdpcmOracle, PluginDecoderMatchesTheReferenceExhaustively) {
    const int filter = GetParam();
    uint8_t block[adpcm::kBlockBytes];
    for (int shift = 0; shift < 16; ++shift) {
        block[0] = static_cast<uint8_t>(filter << 4 | shift);
        for (const Pattern pattern : {Pattern::Repeated, Pattern::Rotating}) {
            for (int b = 0; b < 256; ++b) {
                block[1] = static_cast<uint8_t>(b);   // the flag byte, which decoding ignores
                for (int j = 0; j < 14; ++j) block[2 + j] = dataByte(pattern, b, j);
                for (const int32_t s1 : kHistoryEdges) {
                    for (const int32_t s2 : kHistoryEdges) {
                        adpcm::History reference{s1, s2};
                        int16_t expected[adpcm::kSamplesPerBlock];
                        adpcm::decodeBlock(block, reference, expected);
                        int32_t decoded[adpcm::kSamplesPerBlock];
                        const AdpcmHistory after = decodeAdpcmBlock(block, {s1, s2}, decoded);

                        bool same = after.s1 == reference.s1 && after.s2 == reference.s2;
                        for (int i = 0; i < adpcm::kSamplesPerBlock; ++i) same = same && decoded[i] == expected[i];
                        if (same) continue;
                        for (int i = 0; i < adpcm::kSamplesPerBlock; ++i) {
                            EXPECT_EQ(decoded[i], expected[i]) << "sample " << i;
                        }
                        EXPECT_EQ(after.s1, reference.s1);
                        EXPECT_EQ(after.s2, reference.s2);
                        FAIL() << "shift " << shift << ", byte 0x" << std::hex << b << std::dec << ", "
                               << (pattern == Pattern::Repeated ? "repeated" : "rotating") << " bytes, history "
                               << s1 << ", " << s2;
                    }
                }
            }
        }
    }
}

// 0-4 are the defined filters; 5-15 must decode as filter 0 in both.
INSTANTIATE_TEST_SUITE_P(EveryFilter, AdpcmOracle, testing::Range(0, 16));

} // namespace
} // namespace quorvel
