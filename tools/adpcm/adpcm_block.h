#pragma once
#include <array>
#include <cstdint>

#include "voice/adpcm.h"

// The chip's 16-byte ADPCM block: header (filter, shift), flags, 28 nibbles.
namespace adpcm {

constexpr int kBlockBytes = 16;
constexpr int kSamplesPerBlock = 28;
// Filters 0-4 are the defined ones; their weights are the chip's table.
constexpr int kFilterCount = static_cast<int>(quorvel::kAdpcmFilters.size());
constexpr int kMaxShift = 12;    // shifts 13-15 lose the nibble's low bits

// Flag byte (byte 1) bits.
constexpr uint8_t kFlagEnd = 0x01;
constexpr uint8_t kFlagRepeat = 0x02;
constexpr uint8_t kFlagLoopStart = 0x04;

// Decoder state carried from one block into the next.
struct History {
    int32_t s1 = 0;
    int32_t s2 = 0;
    bool operator==(const History&) const = default;
};

using Block = std::array<uint8_t, kBlockBytes>;

} // namespace adpcm
