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

// The counter one further, in reversed order: a carry running down from
// bit 18; amortised two steps.
uint32_t nextReversed(uint32_t r) {
    uint32_t bit = 1u << 18;
    while (r & bit) {
        r ^= bit;
        bit >>= 1;
    }
    return r | bit;
}

int32_t shifted(int32_t shiftRegister) {
    const uint32_t old = static_cast<uint32_t>(shiftRegister);
    const uint32_t feedback = ((old >> 31) ^ (old >> 21) ^ (old >> 1) ^ old) & 1u;
    return static_cast<int32_t>((old << 1) | feedback);
}

} // namespace

void clockNoise(NoiseGenerator& noise) {
    if (static_cast<int32_t>(reversedCounter(noise.stepCounter)) < noise.noiseClock) {
        noise.shiftRegister = shifted(noise.shiftRegister);
    }
    noise.stepCounter = wrapAdd(noise.stepCounter, 1);
}

void clockNoiseBlock(NoiseGenerator& noise, int32_t frames, int32_t* values) {
    uint32_t r = reversedCounter(noise.stepCounter);
    int32_t shiftRegister = noise.shiftRegister;
    for (int32_t t = 0; t < frames; ++t) {
        if (static_cast<int32_t>(r) < noise.noiseClock) shiftRegister = shifted(shiftRegister);
        if (values) values[t] = shiftRegister >> 16;
        r = nextReversed(r);
    }
    noise.shiftRegister = shiftRegister;
    noise.stepCounter = wrapAdd(noise.stepCounter, frames);
}

} // namespace quorvel
