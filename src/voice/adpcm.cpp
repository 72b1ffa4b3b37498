#include "voice/adpcm.h"

#include "core/sample_math.h"

namespace quorvel {

namespace {

// One sample from its 4-bit nibble: moved to the top four bits, shifted
// arithmetically by shift + 10, then the prediction, the shift by 6, the clamp.
template <int32_t F0, int32_t F1, bool Clamp>
inline int32_t decodeSample(uint32_t nibble, int shift, int32_t s1, int32_t s2) {
    const int32_t t = asr(static_cast<int32_t>(nibble << 28), shift + 10);
    int32_t v;
    if constexpr (F0 == 60 && F1 == 0) {
        // (t + 60 × s1) >> 6 with 64 × s1 taken out of the shift whole and
        // the floor flipped (⌊x / 64⌋ = −⌊(63 − x) / 64⌋): the same sample,
        // three cycles after the previous one instead of the product's five.
        v = s1 - asr(63 - t + 4 * s1, 6);
    } else {
        // The newest sample's product is added last: it alone waits on the
        // previous sample.
        v = asr(t + F1 * s2 + F0 * s1, 6);
    }
    if constexpr (!Clamp) return v;
    // Nearly every sample is in range: a branch keeps the clamp off the
    // history's dependency chain, where two selects would sit.
    return __builtin_expect(static_cast<uint32_t>(v + 32768) <= 0xFFFFu, 1) ? v : clamp16(v);
}

// The filter's coefficients as constants taken from the table: the history
// chain is the decoder's critical path, and a zero coefficient drops its
// product.
template <int Filter, bool Clamp = true>
AdpcmHistory decodeWith(const uint8_t* block, int shift, int32_t s1, int32_t s2, int32_t* out) {
    constexpr int32_t F0 = kAdpcmFilters[Filter].f0;
    constexpr int32_t F1 = kAdpcmFilters[Filter].f1;
    // Two samples per byte, low nibble first.
    const auto pair = [&](int i) {
        const uint32_t byte = block[2 + i];
        const int32_t first = decodeSample<F0, F1, Clamp>(byte & 0xF, shift, s1, s2);
        const int32_t second = decodeSample<F0, F1, Clamp>(byte >> 4, shift, first, s1);
        out[2 * i] = first;
        out[2 * i + 1] = second;
        s2 = first;
        s1 = second;
    };
    if constexpr (Clamp) {
        for (int i = 0; i < 14; ++i) pair(i);
    } else {
        // Without the clamp's branches the block is short enough to unroll,
        // which leaves only the history chain in the loop.
#pragma GCC unroll 14
        for (int i = 0; i < 14; ++i) pair(i);
    }
    return {s1, s2};
}

constexpr bool inRange16(int32_t v) { return v >= -32768 && v <= 32767; }
// Filter 0 adds the nibble alone, which the shift keeps within 16 bits.
static_assert(kAdpcmFilters[0].f0 == 0 && kAdpcmFilters[0].f1 == 0, "filter 0 must not predict");

} // namespace

AdpcmHistory decodeAdpcmBlock(const uint8_t* block, AdpcmHistory history, int32_t* out) {
    const int shift = block[0] & 0xF;
    switch (block[0] >> 4) {
    case 1:
        // A shift of 4 or more leaves the nibble −8 × 256 to 7 × 256, and 60/64
        // of an in-range history is −30720 to 30720: each sample lands within
        // −32768 to 32512, in range for the next, so the block needs no clamp.
        static_assert(kAdpcmFilters[1].f0 == 60 && kAdpcmFilters[1].f1 == 0, "the bound above is filter 1's");
        if (shift >= 4 && inRange16(history.s1)) return decodeWith<1, false>(block, shift, history.s1, history.s2, out);
        return decodeWith<1>(block, shift, history.s1, history.s2, out);
    case 2: return decodeWith<2>(block, shift, history.s1, history.s2, out);
    case 3: return decodeWith<3>(block, shift, history.s1, history.s2, out);
    case 4: return decodeWith<4>(block, shift, history.s1, history.s2, out);
    // Filters 0 and 5-15: the nibble alone, −8 × 4096 to 7 × 4096, never needs the clamp.
    default: return decodeWith<0, false>(block, shift, history.s1, history.s2, out);
    }
}

} // namespace quorvel
