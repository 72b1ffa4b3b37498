#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/sample_math.h"

namespace quorvel {

constexpr int32_t kSoundRamWords = 262144;   // 512 KiB as 16-bit words

// Words from base of an offset in 8-byte units (4 words), possibly negative:
// floorMod(4 × offset + relative, size), relative being position − base.
inline uint32_t workAreaWordFromBase(int32_t offset, int32_t relative, uint32_t size) {
    const int32_t v = 4 * offset + relative;
    // Register offsets land within two windows of the position: no division
    // on the per-sample path. Unsigned, a negative v fails both tests and
    // takes the remainder.
    const uint32_t u = static_cast<uint32_t>(v);
    if (u < size) return u;
    if (u - size < size) return u - size;
    return static_cast<uint32_t>(floorMod(v, static_cast<int32_t>(size)));
}

// A little-endian 16-bit word of sound RAM, read signed; written clamped.
inline int32_t loadRamWord(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        int16_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    } else {
        return static_cast<int16_t>(p[0] | (p[1] << 8));
    }
}

inline void storeRamWord(uint8_t* p, int32_t value) {
    const auto word = static_cast<uint16_t>(clamp16(value));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &word, sizeof word);
    } else {
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
    }
}

// One update's view of the work area: base, size and the position's distance
// from base are fixed while an update runs, so each access costs an add, a
// compare and one 16-bit load or store. Built on the stack, so stores into
// sound RAM cannot make the compiler reload it.
class WorkAreaWindow {
public:
    WorkAreaWindow(uint8_t* ram, int32_t base, int32_t position)
        : origin_(ram + 2 * static_cast<ptrdiff_t>(base)),
          size_(static_cast<uint32_t>(kSoundRamWords - base)),
          relative_(position - base) {}

    int32_t read(int32_t offset) const {
        return loadRamWord(origin_ + 2 * size_t{workAreaWordFromBase(offset, relative_, size_)});
    }

    void write(int32_t offset, int32_t value) const {
        storeRamWord(origin_ + 2 * size_t{workAreaWordFromBase(offset, relative_, size_)}, value);
    }

private:
    uint8_t* origin_;     // sound RAM at base; little-endian 16-bit words
    uint32_t size_;       // words from base to the top of RAM, 1 .. 262144
    int32_t relative_;    // position − base
};

// The hardware reverb's window on sound RAM: words from base to the top of
// RAM, addressed relative to a moving position. Any offset lands inside the
// window, so no register value can reach below base or past the end of RAM.
struct WorkArea {
    static constexpr int32_t kRamWords = kSoundRamWords;

    uint8_t* ram = nullptr;   // little-endian 16-bit words
    int32_t base = 0;         // word index, below kRamWords
    int32_t position = 0;     // word index, base .. kRamWords - 1

    // Reads and writes go through the window of the current update.
    WorkAreaWindow window() const { return {ram, base, position}; }

    void advance() {
        ++position;
        if (position >= kRamWords) {
            position = base;
        }
    }
};

} // namespace quorvel
