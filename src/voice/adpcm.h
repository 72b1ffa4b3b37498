#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace quorvel {

// Prediction weights of the defined filters, in 1/64: f0 weighs s1 (the
// newest decoded sample), f1 weighs s2 (the one before it). A block's header
// can name filters 5-15 too; they predict nothing. The one table of the
// format: the tools' encoder and reference decoder read it as well.
struct AdpcmFilter {
    int32_t f0;
    int32_t f1;
};
inline constexpr std::array<AdpcmFilter, 5> kAdpcmFilters = {{
    {0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60},
}};

// Decoder history: s1 is the newest decoded sample, s2 the one before it.
struct AdpcmHistory {
    int32_t s1 = 0;
    int32_t s2 = 0;

    bool operator==(const AdpcmHistory&) const = default;
};

// Decodes one 16-byte ADPCM block (header, flags, 28 nibbles) into out[0..27]
// and returns the history after its last sample. Filters 5-15 decode as
// filter 0 (no prediction).
AdpcmHistory decodeAdpcmBlock(const uint8_t* block, AdpcmHistory history, int32_t* out);

// A history, each value within 16 bits, from which decodeAdpcmBlock turns the
// block into exactly samples[0..27]; none when no history does (the block is
// not the one those samples came from). Lets decoded samples be rebuilt from
// sound RAM instead of being stored.
std::optional<AdpcmHistory> findDecodeHistory(const uint8_t* block, const int32_t* samples);

} // namespace quorvel
