#pragma once
#include <cstdint>

namespace quorvel {

// One step generator shared by every envelope and volume sweep.
class EnvelopeStep {
public:
    virtual ~EnvelopeStep() = default;

    // Advances by one output sample. Inline: every voice runs three of these
    // per output sample.
    void step();

    // How many of the next steps leave the level as it is, only the counter
    // moving; kQuietForever when none of them would change it.
    int32_t quietSteps() const;
    static constexpr int32_t kQuietForever = 0x7FFFFFFF;
    // Those steps at once.
    void skipQuiet(int32_t steps) { counter = (counter + steps) & 0x7FFF; }

    // Loads the stepping parameters; level and counter are kept.
    void set(int32_t isDecreasing, int32_t isExponential, int32_t newRate) {
        decreasing = isDecreasing;
        exponential = isExponential;
        rate = newRate;
    }

    int32_t decreasing = 0;   // 0/1
    int32_t exponential = 0;  // 0/1
    int32_t rate = 0;         // 0..127; 127 never steps
    int32_t level = 0;
    int32_t counter = 0;      // 15-bit; zeroed here and never reset

private:
    static constexpr int32_t kIncreaseMultiplier[4] = {7, 6, 5, 4};
    static constexpr int32_t kDecreaseMultiplier[4] = {8, 7, 6, 5};

    // -2048 >> k, arithmetic; k is 0..31 so the shift is always in range.
    static constexpr int32_t asrNeg2048(int32_t k) { return -2048 >> k; }

    // Which counter bits must be zero for a step: (NOT((-32 << k) << s)) >> 16
    // on 32-bit words. The two shifts together may exceed 31, which leaves nothing.
    static constexpr uint32_t stepMask(int32_t k, int32_t s) {
        const int32_t j = k + s;
        const uint32_t shifted = j >= 32 ? 0u : (0xFFFFFFE0u << j);
        return (~shifted) >> 16;
    }
};

inline int32_t EnvelopeStep::quietSteps() const {
    // Steps until the counter's next multiple of the period (the counter has
    // 15 bits, so the widest mask waits for its wrap to 0).
    const auto untilTick = [&](uint32_t mask) {
        return static_cast<int32_t>((0u - static_cast<uint32_t>(counter) - 1u) & mask & 0x7FFFu);
    };
    if (decreasing) {
        if (level < 1) return level == 0 ? kQuietForever : 0;
        if (rate == 127) return kQuietForever;
        return untilTick(stepMask(rate >> 2, 0));
    }
    // At the top an increase is clamped back to where it was.
    if (rate == 127 || level == 0x7FFF) return kQuietForever;
    return untilTick(stepMask(rate >> 2, (exponential && level > 0x5FFF) ? 2 : 0));
}

inline void EnvelopeStep::step() {
    counter = (counter + 1) & 0x7FFF;
    const uint32_t tick = static_cast<uint32_t>(counter);

    if (decreasing) {
        if (level < 1) {
            level = 0;
            return;
        }
        // Rate 127 never steps: a held sustain costs only the counter.
        if (rate == 127) return;
        const int32_t k = rate >> 2;
        if ((tick & stepMask(k, 0)) == 0) {
            int32_t d = kDecreaseMultiplier[rate & 3] * asrNeg2048(k);
            if (exponential) d = static_cast<int32_t>((static_cast<int64_t>(level) * d) >> 15);
            level += d;
        }
        return;
    }

    if (rate == 127) return;
    const int32_t k = rate >> 2;
    // Exponential attack slows to a quarter in its last quarter of range.
    const int32_t s = (exponential && level > 0x5FFF) ? 2 : 0;
    if ((tick & stepMask(k, s)) == 0) {
        // -(-2048 >> k >> s): an arithmetic shift never rounds a step down to 0.
        level += kIncreaseMultiplier[rate & 3] * -(asrNeg2048(k) >> s);
        if (level > 0x7FFF) level = 0x7FFF;
    }
}

} // namespace quorvel
