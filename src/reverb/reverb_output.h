#pragma once
#include <cstdint>

namespace quorvel {

// One output sample of a reverb engine, before the reverb output volumes.
struct ReverbOutput {
    int32_t left = 0;
    int32_t right = 0;
    bool operator==(const ReverbOutput&) const = default;
};

} // namespace quorvel
