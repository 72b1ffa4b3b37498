#pragma once
#include <cstdint>
#include <vector>

// What a host does to the chip over time: register writes and DMA uploads,
// each at an output frame (44,100 per second).
namespace quorvel::tool {

struct ChipEvent {
    enum class Kind { Write, Upload };
    uint32_t frame = 0;
    Kind kind = Kind::Write;
    uint32_t address = 0;           // Write: register address
    uint16_t value = 0;             // Write: value
    std::vector<uint16_t> words;    // Upload: words for SPUwriteDMAMem at the transfer address set before
};

struct Song {
    std::vector<ChipEvent> events;  // in frame order; same-frame events in the order written
    uint32_t frames = 0;            // length including the release tail
};

} // namespace quorvel::tool
