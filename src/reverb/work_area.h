#pragma once
#include <cstdint>

#include "core/sample_math.h"

namespace quorvel {

// The hardware reverb's window on sound RAM: words from base to the top of
// RAM, addressed relative to a moving position. Any offset lands inside the
// window, so no register value can reach below base or past the end of RAM.
struct WorkArea {
    static constexpr int32_t kRamWords = 262144;   // 512 KiB as 16-bit words

    uint8_t* ram = nullptr;   // little-endian 16-bit words
    int32_t base = 0;         // word index, below kRamWords
    int32_t position = 0;     // word index, base .. kRamWords - 1

    // Word index of an offset in 8-byte units (4 words), possibly negative.
    int32_t index(int32_t offset) const {
        const int32_t v = 4 * offset + position - base;
        const int32_t size = kRamWords - base;
        // Register offsets land within two windows of the position: no
        // division on the per-sample path.
        if (v >= 0 && v < size) return base + v;
        if (v >= size && v - size < size) return base + v - size;
        return base + floorMod(v, size);
    }

    int32_t read(int32_t offset) const {
        const int32_t i = index(offset);
        return static_cast<int16_t>(ram[2 * i] | (ram[2 * i + 1] << 8));
    }

    void write(int32_t offset, int32_t value) {
        const int32_t i = index(offset);
        const auto word = static_cast<uint16_t>(clamp16(value));
        ram[2 * i] = static_cast<uint8_t>(word);
        ram[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }

    void advance() {
        ++position;
        if (position >= kRamWords) {
            position = base;
        }
    }
};

} // namespace quorvel
