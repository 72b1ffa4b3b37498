#pragma once
#include <cstdint>

namespace quorvel {

// Decoder history: s1 is the newest decoded sample, s2 the one before it.
struct AdpcmHistory {
    int32_t s1 = 0;
    int32_t s2 = 0;
};

// Decodes one 16-byte ADPCM block (header, flags, 28 nibbles) into out[0..27]
// and returns the history after its last sample. Filters 5-15 decode as
// filter 0 (no prediction).
AdpcmHistory decodeAdpcmBlock(const uint8_t* block, AdpcmHistory history, int32_t* out);

} // namespace quorvel
