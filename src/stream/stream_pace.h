#pragma once
#include <cstdint>

#include "core/rate_loop.h"

namespace quorvel {

// How fast the Mixer takes CD audio from the stream ring when its sample
// clock runs apart from the host's (the plug-in's own clocks, Smooth pacing,
// a trimmed output rate): the host then delivers a little more or less than
// one ring frame per output frame, and the ring would run dry or over.
//
// The pace looks at what is queued whenever a block arrives. The first look
// after a start sets the level to keep (with slack, at least kMinLevel: a
// ring that turns free-running while it plays from a short queue fills up
// to that, taking at most kBuildUp less than the host gives). What is
// queued, smoothed over a quarter second, steers a RateLoop: the rate is
// exactly 1 while it stays within kBand of the level, and follows the
// host's rate (within kLowest..kHighest) when it does not.
class StreamPace {
public:
    // Slack a free-running ring fills up to before it plays: enough for the
    // host's bursts (a video frame's worth of sectors at once) with room to
    // spare while the loop catches a host that delivers too slowly.
    static constexpr int32_t kSlackFrames = 4096;
    // What an elastic ring holds beyond two blocks: the slack and the room
    // above it that a host delivering too fast fills while the loop turns.
    static constexpr int32_t kExtraFrames = 5 * kSlackFrames;
    static constexpr int32_t kBand = 1024;
    static constexpr int32_t kMinLevel = kSlackFrames / 2;
    static constexpr double kBuildUp = 0.01;
    static constexpr double kLowest = 0.75;
    static constexpr double kHighest = 1.25;

    // Ring frames per output frame, 1 when untouched.
    double ratio() const { return loop_.rate(); }
    // Forgets the level and the loop: the next arrival sets the level, at
    // least kMinLevel `withSlack`.
    void reset(bool withSlack);

    // A block is about to be written: `queued` frames wait for the reader and
    // `elapsed` output frames passed since the last arrival. While the host
    // waits for room (`hostWaits`) it cannot run ahead, so the rate never
    // rises above 1 for it.
    void blockArriving(int32_t queued, int64_t elapsed, bool hostWaits);

private:
    RateLoop loop_{kBand, kProportionalGain, kIntegralGain};
    bool withSlack_ = false;
    bool haveLevel_ = false;
    bool building_ = false;   // filling up to the level from below it
    double buildFrom_ = 0.0;  // the error the filling up started from
    double level_ = 0.0;      // frames to keep queued at an arrival
    double smoothed_ = 0.0;   // queued at arrivals less the level, smoothed

    // The loop's gains per frame of error: close to critically damped,
    // settling in a few seconds. At 1,000 frames off the proportional term
    // moves the rate by 1.6 %, the integral by 0.6 % a second.
    static constexpr double kProportionalGain = 1.6e-5;
    static constexpr double kIntegralGain = 6e-6;
};

} // namespace quorvel
