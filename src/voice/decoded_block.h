#pragma once
#include <cstdint>

namespace quorvel {

// The decoded samples a voice plays from. Slot 0 holds the sample just before
// the block so interpolation can cross the block boundary; slots 1-28 hold the
// block's 28 samples.
class DecodedBlock {
public:
    static constexpr int kSlots = 29;

    DecodedBlock() : slots(own) {}
    DecodedBlock(const DecodedBlock&) = delete;
    DecodedBlock& operator=(const DecodedBlock&) = delete;
    virtual ~DecodedBlock() = default;

    int32_t own[kSlots] = {};
    int32_t* slots;        // the slots played: own, or a DecodeCache entry's
    int32_t cacheEntry = -1;   // that entry's index, -1 for own
    int32_t s1 = 0;        // newest decoded sample
    int32_t s2 = 0;        // the one before it
};

} // namespace quorvel
