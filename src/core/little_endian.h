#pragma once
#include <cstdint>

// Little-endian fields in byte buffers: save-state records, the snapshot at
// their end, recordings. Each put returns the position after the field.
// Standard library only, so the companion shares it without the chip.
namespace quorvel {

inline uint8_t* putLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    return at + 2;
}
inline uint8_t* putLe32(uint8_t* at, uint32_t value) {
    putLe16(at, static_cast<uint16_t>(value));
    putLe16(at + 2, static_cast<uint16_t>(value >> 16));
    return at + 4;
}
inline uint16_t getLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t getLe32(const uint8_t* at) { return getLe16(at) | static_cast<uint32_t>(getLe16(at + 2)) << 16; }

} // namespace quorvel
