#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvel {

// CRC-32 as zlib and PNG compute it (polynomial 0xEDB88320, reflected, all
// ones in and out). Pass the previous result to continue over more bytes.
inline uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t previous = 0) {
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace quorvel
