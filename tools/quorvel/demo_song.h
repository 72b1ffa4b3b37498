#pragma once
#include <array>
#include <cstdint>

#include "quorvel/instruments.h"
#include "quorvel/song.h"

// The built-in piece: a short tune in A minor for pad, bell arpeggio, bass,
// drums, noise hi-hats and a lead with vibrato, in the hardware reverb.
namespace quorvel::tool {

// Sound-RAM layout: the first 4 KiB hold the chip's capture buffers, the top
// 128 KiB the reverb work area.
constexpr uint32_t kInstrumentBase = 0x1000;
constexpr uint32_t kReverbWorkAreaByte = 0x60000;

// The 32 reverb registers 0x1F801DC0-0x1F801DFE of our "hall" preset.
extern const std::array<uint16_t, 32> kHallReverb;

Song makeDemoSong(const InstrumentSet& instruments);

} // namespace quorvel::tool
