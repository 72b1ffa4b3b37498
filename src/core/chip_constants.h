#pragma once
#include <cstdint>

namespace quorvel {

// The console's CPU clock: the unit in which the host hands over emulated time.
inline constexpr int32_t kCpuCyclesPerSecond = 33868800;
// Frames of 16-bit stereo the chip produces per second.
inline constexpr int32_t kOutputRate = 44100;
// The Mixer's default conversion between the two: exactly one frame per 768 cycles.
inline constexpr int32_t kCyclesPerSample = kCpuCyclesPerSecond / kOutputRate;
static_assert(kCyclesPerSample * kOutputRate == kCpuCyclesPerSecond);

} // namespace quorvel
