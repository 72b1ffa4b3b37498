#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adpcm/adpcm_block.h"

// Turns 16-bit PCM into the chip's ADPCM blocks. Each block gets the filter
// (0-4) and shift (0-12) whose decode, with the history the previous block
// leaves behind, is closest to the input in squared error.
namespace adpcm {

struct EncodedBlock {
    Block block{};
    History history;       // the decoder's history after this block
    int64_t squaredError = 0;
};

// Encodes 28 samples that follow `history`. `maxFilter` limits the search
// (0 makes a block that decodes the same whatever history it follows).
EncodedBlock encodeBlock(const int16_t* samples, const History& history, int maxFilter = kFilterCount - 1);

// How a sample ends.
struct Looping {
    // First looped sample; rounded down to its block. Unset: the sample plays
    // once and its last block carries the end flag.
    std::optional<size_t> loopStartSample;
};

// Encodes a whole sample, zero-padded to whole blocks. A one-shot sample ends
// with the end flag. A looped sample gets the loop-start flag on its loop
// block and end + repeat on its last block, and is encoded for the way it
// sounds once the voice has looped a few times: the loop block then follows
// the loop's own end, not the blocks before it. Putting a copy of the loop's
// end just before the loop start makes the first pass sound the same.
std::vector<uint8_t> encode(std::span<const int16_t> pcm, const Looping& looping = {});

} // namespace adpcm
