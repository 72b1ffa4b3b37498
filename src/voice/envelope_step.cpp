#include "voice/envelope_step.h"

namespace quorvel {

namespace {

constexpr int32_t kIncreaseMultiplier[4] = {7, 6, 5, 4};
constexpr int32_t kDecreaseMultiplier[4] = {8, 7, 6, 5};

// Which counter bits must be zero for a step: (NOT((-32 << k) << s)) >> 16 on
// 32-bit words. The two shifts together may exceed 31, which leaves nothing.
constexpr uint32_t stepMask(int32_t k, int32_t s) {
    const int32_t j = k + s;
    const uint32_t shifted = j >= 32 ? 0u : (0xFFFFFFE0u << j);
    return (~shifted) >> 16;
}

} // namespace

void EnvelopeStep::step() {
    counter = (counter + 1) & 0x7FFF;
    const int32_t k = rate >> 2;
    const int32_t m = rate & 3;
    const uint32_t tick = static_cast<uint32_t>(counter);

    if (decreasing) {
        if (level < 1) {
            level = 0;
            return;
        }
        if ((tick & stepMask(k, 0)) == 0 && rate != 127) {
            int32_t d = kDecreaseMultiplier[m] * asrNeg2048(k);
            if (exponential) d = static_cast<int32_t>((static_cast<int64_t>(level) * d) >> 15);
            level += d;
        }
        return;
    }

    // Exponential attack slows to a quarter in its last quarter of range.
    const int32_t s = (exponential && level > 0x5FFF) ? 2 : 0;
    if ((tick & stepMask(k, s)) == 0 && rate != 127) {
        // -(-2048 >> k >> s): an arithmetic shift never rounds a step down to 0.
        level += kIncreaseMultiplier[m] * -(asrNeg2048(k) >> s);
        if (level > 0x7FFF) level = 0x7FFF;
    }
}

} // namespace quorvel
