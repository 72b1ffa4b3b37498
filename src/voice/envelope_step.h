#pragma once
#include <cstdint>

namespace quorvel {

// One step generator shared by every envelope and volume sweep.
class EnvelopeStep {
public:
    virtual ~EnvelopeStep() = default;

    // Advances by one output sample.
    void step();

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
    // -2048 >> k, arithmetic; k is 0..31 so the shift is always in range.
    static constexpr int32_t asrNeg2048(int32_t k) { return -2048 >> k; }
};

} // namespace quorvel
