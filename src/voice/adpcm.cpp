#include "voice/adpcm.h"

#include "core/sample_math.h"

namespace quorvel {

namespace {

constexpr int32_t kFilterF0[5] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterF1[5] = {0, 0, -52, -55, -60};

} // namespace

AdpcmHistory decodeAdpcmBlock(const uint8_t* block, AdpcmHistory history, int32_t* out) {
    const int shift = block[0] & 0xF;
    const int filter = block[0] >> 4;
    const int32_t f0 = filter < 5 ? kFilterF0[filter] : 0;
    const int32_t f1 = filter < 5 ? kFilterF1[filter] : 0;

    int32_t s1 = history.s1;
    int32_t s2 = history.s2;
    for (int i = 0; i < 28; ++i) {
        const uint32_t nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
        // The nibble in the top four bits, then an arithmetic shift by shift + 10.
        const int32_t t = asr(static_cast<int32_t>(nibble << 28), shift + 10);
        const int32_t v = asr(t + f0 * s1 + f1 * s2, 6);
        // Nearly every sample is in range: a branch keeps the clamp off the
        // history's dependency chain, where two selects would sit.
        const int32_t sample = __builtin_expect(static_cast<uint32_t>(v + 32768) <= 0xFFFFu, 1) ? v : clamp16(v);
        out[i] = sample;
        s2 = s1;
        s1 = sample;
    }
    return {s1, s2};
}

} // namespace quorvel
