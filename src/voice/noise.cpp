#include "voice/noise.h"

#include "core/sample_math.h"

namespace quorvel {

namespace {

constexpr uint32_t kNibbleReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The low 19 bits of the counter in reversed order; comparing that with the
// clock spreads the register's steps evenly over every 2^19 samples.
uint32_t reversedCounter(int32_t stepCounter) {
    uint32_t v = (static_cast<uint32_t>(stepCounter) * 2u) & 0xFFFFFu;
    uint32_t r = 0;
    for (int nibble = 0; nibble < 5; ++nibble) {
        r = (r << 4) | kNibbleReversed[v & 15u];
        v >>= 4;
    }
    return r;
}

} // namespace

void clockNoise(NoiseGenerator& noise) {
    if (static_cast<int32_t>(reversedCounter(noise.stepCounter)) < noise.noiseClock) {
        const uint32_t old = static_cast<uint32_t>(noise.shiftRegister);
        const uint32_t feedback = ((old >> 31) ^ (old >> 21) ^ (old >> 1) ^ old) & 1u;
        noise.shiftRegister = static_cast<int32_t>((old << 1) | feedback);
    }
    noise.stepCounter = wrapAdd(noise.stepCounter, 1);
}

} // namespace quorvel
