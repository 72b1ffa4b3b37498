#pragma once
#include <cstdint>

#include "core/chip_constants.h"

namespace quorvel {

// WAVEFORMATEX without the extra bytes.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

constexpr uint16_t kWaveFormatPcm = 1;

// The one format every device plays: 44,100 Hz, 16-bit stereo.
constexpr WaveFormat kStereo16At44100{kWaveFormatPcm, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};

} // namespace quorvel
