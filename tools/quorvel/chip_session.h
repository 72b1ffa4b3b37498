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

// A run's events in frame order, handed to the plug-in one at a time: a
// song, or a recording read as it plays.
class EventFeed {
public:
    static constexpr uint32_t kNoEvent = UINT32_MAX;
    virtual ~EventFeed() = default;
    // The frame of the next event; kNoEvent when none is left.
    virtual uint32_t nextFrame() = 0;
    // Hands the next event to the plug-in; false ends the run at this frame.
    virtual bool applyNext(const SpuExports& spu) = 0;
    // Where the run ends once the events are spent.
    virtual uint32_t endFrame() const = 0;
};

enum class RunEnd { kDone, kSinkStopped, kFeedStopped };

// Renders from frame 0 to the feed's end, at most `limit` frames, applying
// each event before the frame it belongs to.
RunEnd renderEvents(const SpuExports& spu, EventFeed& feed, uint32_t limit, const FrameSink& sink);

// Plays in real time: the wall clock decides how many cycles each SPUasync
// call carries. Returns early when `stop` becomes true.
RunEnd playEvents(const SpuExports& spu, EventFeed& feed, uint32_t limit, const std::atomic<bool>& stop);

// Renders frames [0, frames) of the song, applying each event before the
// frame it belongs to. False if the sink stopped it.
bool renderSong(const SpuExports& spu, const Song& song, uint32_t frames, const FrameSink& sink);

// Plays the song in real time: the wall clock decides how many cycles each
// SPUasync call carries. Returns early when `stop` becomes true.
void playSong(const SpuExports& spu, const Song& song, uint32_t frames, const std::atomic<bool>& stop);

} // namespace quorvel::tool
