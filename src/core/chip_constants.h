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

// The capture buffers at the start of sound RAM: 0x400 bytes (512 samples)
// each, written one sample per frame.
inline constexpr uint32_t kCaptureCdLeft = 0x000;
inline constexpr uint32_t kCaptureCdRight = 0x400;
inline constexpr uint32_t kCaptureVoice1 = 0x800;
inline constexpr uint32_t kCaptureVoice3 = 0xC00;
inline constexpr uint32_t kCaptureBytes = 0x1000;   // all four

} // namespace quorvel
