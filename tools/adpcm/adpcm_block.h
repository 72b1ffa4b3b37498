#pragma once
#include <array>
#include <cstdint>

// The chip's 16-byte ADPCM block: header (filter, shift), flags, 28 nibbles.
namespace adpcm {

constexpr int kBlockBytes = 16;
constexpr int kSamplesPerBlock = 28;
constexpr int kFilterCount = 5;  // filters 0-4 are the defined ones
constexpr int kMaxShift = 12;    // shifts 13-15 lose the nibble's low bits

// Flag byte (byte 1) bits.
constexpr uint8_t kFlagEnd = 0x01;
constexpr uint8_t kFlagRepeat = 0x02;
constexpr uint8_t kFlagLoopStart = 0x04;

// Prediction weights in 1/64: f0 weighs s1 (newest), f1 weighs s2.
constexpr std::array<std::array<int32_t, 2>, kFilterCount> kFilters = {{
    {0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60},
}};

// Decoder state carried from one block into the next.
struct History {
    int32_t s1 = 0;
    int32_t s2 = 0;
    bool operator==(const History&) const = default;
};

using Block = std::array<uint8_t, kBlockBytes>;

} // namespace adpcm
