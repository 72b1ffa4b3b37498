#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "adpcm/adpcm_block.h"

// The decoder the encoder searches against: the chip's arithmetic, bit for
// bit, including the clamp and the history carried between blocks.
namespace adpcm {

// One decoded sample from a nibble (-8..7), any shift 0-15 and the history;
// clamped to 16 bits.
constexpr int32_t decodeSample(int32_t nibble, int shift, int filter, const History& h) {
    const int32_t t = nibble * (int32_t{1} << (18 - shift));
    const quorvel::AdpcmFilter& f = quorvel::kAdpcmFilters[filter];
    const int32_t v = (t + f.f0 * h.s1 + f.f1 * h.s2) >> 6;
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// Decodes one block into out[0..27] and advances the history. Filters above 4
// decode as filter 0; the encoder never writes them.
void decodeBlock(const uint8_t* block, History& history, int16_t* out);

// Decodes consecutive blocks as a voice plays them from key on (cleared
// history), ignoring the loop flags.
std::vector<int16_t> decodeBlocks(std::span<const uint8_t> blocks);

} // namespace adpcm
