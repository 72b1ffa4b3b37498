// The decode memo answers exactly as decodeAdpcmBlock: a repeat of the same
// bytes and history comes from the table, anything else is decoded afresh.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "voice/adpcm.h"
#include "voice/decode_memo.h"

namespace quorvel {
namespace {

using Block = std::array<uint8_t, 16>;
using Samples = std::array<int32_t, 28>;

Block block(uint8_t header, uint8_t seed) {
    Block b{header, 0};
    for (int i = 2; i < 16; ++i) b[i] = static_cast<uint8_t>(seed * 37 + i * 11);
    return b;
}

struct Decoded {
    Samples samples;
    AdpcmHistory after;
    bool operator==(const Decoded& o) const {
        return samples == o.samples && after.s1 == o.after.s1 && after.s2 == o.after.s2;
    }
};

Decoded direct(const Block& b, AdpcmHistory h) {
    Decoded d{};
    d.after = decodeAdpcmBlock(b.data(), h, d.samples.data());
    return d;
}

Decoded memo(DecodeMemo& m, uint32_t address, const Block& b, AdpcmHistory h) {
    Decoded d{};
    d.after = m.decode(address, b.data(), h, d.samples.data());
    return d;
}

TEST(DecodeMemo, AnswersAsTheDecoderDoes) {
    auto m = std::make_unique<DecodeMemo>();
    const Block a = block(0x26, 1);   // filter 2, shift 6: the history counts
    const Block b = block(0x26, 2);
    const AdpcmHistory h1{1000, -2000};
    const AdpcmHistory h2{1000, -1999};
    struct Call {
        uint32_t address;
        const Block* bytes;
        AdpcmHistory history;
    };
    const Call calls[] = {
        {0x200, &a, h1}, {0x200, &a, h1},   // a repeat
        {0x200, &a, h2}, {0x200, &a, h1},   // another history at the same place
        {0x200, &b, h1}, {0x200, &a, h1},   // the RAM rewritten under it, and back
        {0x200 + 2 * DecodeMemo::kEntries, &b, h2}, {0x200, &a, h1},   // two places sharing an entry
        {0x202, &a, h1}, {0x200, &a, h1},
    };
    for (const Call& c : calls) {
        EXPECT_EQ(memo(*m, c.address, *c.bytes, c.history), direct(*c.bytes, c.history)) << std::hex << c.address;
    }
}

TEST(DecodeMemo, AFreshTableHoldsOnlyTheTrueDecodeOfSilence) {
    auto m = std::make_unique<DecodeMemo>();
    const Block zero{};
    EXPECT_EQ(memo(*m, 0x400, zero, {0, 0}), direct(zero, {0, 0}));
    // Filter 1 on zero nibbles still follows its history.
    const Block silentFilter1{0x10, 0};
    EXPECT_EQ(memo(*m, 0x402, silentFilter1, {5000, 0}), direct(silentFilter1, {5000, 0}));
}

} // namespace
} // namespace quorvel
