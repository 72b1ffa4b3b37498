// Working the decoder backwards: which history makes a block decode to given
// samples. Only the block's first two samples depend on the history handed
// in; from the third on, the block's own samples are the history.
#include <algorithm>

#include "core/sample_math.h"
#include "voice/adpcm.h"

namespace quorvel {

namespace {

constexpr int64_t kLowest = -32768;
constexpr int64_t kHighest = 32767;

// The nibble's term of sample k: moved to the top four bits, shifted by shift + 10.
int32_t nibbleTerm(const uint8_t* block, int k, int shift) {
    const uint32_t byte = block[2 + k / 2];
    const uint32_t nibble = (k & 1) ? byte >> 4 : byte & 0xF;
    return asr(static_cast<int32_t>(nibble << 28), shift + 10);
}

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// The 16-bit values x with clamp16((base + weight × x) >> 6) = sample, as an
// inclusive range (empty when lo > hi); weight is not 0. The sum is a floor
// division by 64, so it covers 64 values, or everything beyond a clamp limit.
struct Range {
    int64_t lo;
    int64_t hi;
};
Range valuesGiving(int64_t base, int64_t weight, int32_t sample) {
    constexpr int64_t kFar = int64_t{1} << 40;   // beyond any sum the decoder forms
    const int64_t low = sample == kLowest ? -kFar : 64 * int64_t{sample};
    const int64_t high = sample == kHighest ? kFar : 64 * int64_t{sample} + 63;
    Range r = weight > 0 ? Range{ceilDiv(low - base, weight), floorDiv(high - base, weight)}
                         : Range{ceilDiv(high - base, weight), floorDiv(low - base, weight)};
    r.lo = std::max(r.lo, kLowest);
    r.hi = std::min(r.hi, kHighest);
    return r;
}

// A history giving the block's first two samples, by the filter's weights.
std::optional<AdpcmHistory> historyForFirstTwo(const uint8_t* block, const int32_t* samples) {
    const int filter = block[0] >> 4;
    const int shift = block[0] & 0xF;
    // Filters 0 and 5-15 predict nothing: any history will do.
    if (filter == 0 || filter >= static_cast<int>(kAdpcmFilters.size())) return AdpcmHistory{};
    const int64_t f0 = kAdpcmFilters[filter].f0;
    const int64_t f1 = kAdpcmFilters[filter].f1;
    const int64_t t0 = nibbleTerm(block, 0, shift);
    const int64_t t1 = nibbleTerm(block, 1, shift);

    if (f1 == 0) {
        // Sample 0 weighs s1 alone; sample 1 weighs sample 0 alone.
        const Range s1 = valuesGiving(t0, f0, samples[0]);
        if (s1.lo > s1.hi) return std::nullopt;
        return AdpcmHistory{static_cast<int32_t>(s1.lo), 0};
    }
    // Sample 1 weighs s1 by f1 (its s2 is the history's s1); then sample 0
    // settles s2 for each such s1. Past a clamp limit many s1 qualify.
    const Range s1 = valuesGiving(t1 + f0 * samples[0], f1, samples[1]);
    for (int64_t x = s1.lo; x <= s1.hi; ++x) {
        const Range s2 = valuesGiving(t0 + f0 * x, f1, samples[0]);
        if (s2.lo <= s2.hi) return AdpcmHistory{static_cast<int32_t>(x), static_cast<int32_t>(s2.lo)};
    }
    return std::nullopt;
}

} // namespace

std::optional<AdpcmHistory> findDecodeHistory(const uint8_t* block, const int32_t* samples) {
    const std::optional<AdpcmHistory> history = historyForFirstTwo(block, samples);
    if (!history) return std::nullopt;
    int32_t decoded[28];
    decodeAdpcmBlock(block, *history, decoded);
    if (!std::equal(decoded, decoded + 28, samples)) return std::nullopt;
    return history;
}

} // namespace quorvel
