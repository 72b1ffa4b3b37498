#pragma once
#include <cstdint>

#include "core/sample_math.h"

// The integer engines define their arithmetic as 32-bit two's complement that
// wraps; these keep the wrap defined whatever the sends and registers hold.
namespace quorvel {

constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapNeg(int32_t a) { return wrapSub(0, a); }

} // namespace quorvel
