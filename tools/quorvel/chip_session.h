#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "quorvel/song.h"
#include "quorvel/spu_exports.h"

// Drives the plug-in through a song the way a host would: register writes,
// DMA uploads, and time either pulled with SPUrender or paced with SPUasync.
namespace quorvel::tool {

void applyEvent(const SpuExports& spu, const ChipEvent& event);

// Receives interleaved stereo frames; returns false to stop.
using FrameSink = std::function<bool(const int16_t* frames, size_t count)>;

// Renders frames [0, frames) of the song, applying each event before the
// frame it belongs to. False if the sink stopped it.
bool renderSong(const SpuExports& spu, const Song& song, uint32_t frames, const FrameSink& sink);

// Plays the song in real time: the wall clock decides how many cycles each
// SPUasync call carries. Returns early when `stop` becomes true.
void playSong(const SpuExports& spu, const Song& song, uint32_t frames, const std::atomic<bool>& stop);

} // namespace quorvel::tool
