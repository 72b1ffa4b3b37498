#pragma once
#include <cstdint>

namespace quorvel {

// One output frame: left then right, signed 16-bit little-endian, 44,100 per second.
struct Frame {
    int16_t left;
    int16_t right;
};
static_assert(sizeof(Frame) == 4);

} // namespace quorvel
