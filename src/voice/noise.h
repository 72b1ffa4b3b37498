#pragma once
#include <cstdint>

#include "core/chip_context.h"

namespace quorvel {

// Clocks the shared noise generator for one output sample, before the voices.
void clockNoise(NoiseGenerator& noise);

// clockNoise for `frames` samples in a row, with each sample's noise value
// into values (unless null).
void clockNoiseBlock(NoiseGenerator& noise, int32_t frames, int32_t* values);

// What every noise voice plays in this sample: the register's upper 16 bits.
inline int32_t noiseValue(const NoiseGenerator& noise) { return noise.shiftRegister >> 16; }

} // namespace quorvel
