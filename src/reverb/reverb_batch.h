#pragma once
#include <cstdint>

#include "reverb/reverb_taps.h"

namespace quorvel {

class HardwareReverb;

// The hardware reverb eight updates at a time (16 output samples, the first
// one even), with AVX2 where the processor has it. The taps must not wrap
// within the eight updates.
inline constexpr int kBatchUpdates = 8;
inline constexpr int kBatchFrames = 2 * kBatchUpdates;

// Whether batches give the order of single updates for taps placed at these
// words: no update may read a word an earlier one of the same batch writes
// (a written tap four words after a read one), nor write one a later update
// writes or that an earlier one reads after its writes. False without AVX2.
bool canBatch(const uint32_t* word, bool masterEnable);

void updateBatch(HardwareReverb& reverb, const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR,
                 const reverb_taps::RunTaps& taps, bool masterEnable);

} // namespace quorvel
