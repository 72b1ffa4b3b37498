#pragma once
#include <cstdint>

#include "core/rate_loop.h"

namespace quorvel {

// What the device writes' pacing learns about the queue over time (the
// Simple and Wait modes act on the queue as it is at each write; this sees
// where it goes). A host that runs a little off real time, or a device whose
// clock is not the millisecond clock, moves the queue slowly and steadily
// away from where it settled; the host's bursts and the device's callbacks
// only shake it.
//
// The queue's distance from half a buffer is smoothed: the device's
// position, which some devices move a callback at a time, is carried on by
// the millisecond clock between its moves, and averaged over kWindowMs.
// The first window's average is the level to keep. It steers a RateLoop:
// while the average stays within a band of the level (a 32nd of the buffer)
// the trim is exactly 1, and Simple and Wait pace exactly as they always
// did; beyond, the loop trims the rate at which cycles become samples
// (within kLowest..kHighest) so that the output keeps up with the device.
class PacingTrim {
public:
    static constexpr uint32_t kWindowMs = 250;
    static constexpr double kLowest = 0.75;
    static constexpr double kHighest = 1.25;

    void reset() { *this = PacingTrim{}; }

    // At every device write: the play position, the write cursor, the
    // buffer's frames and the millisecond clock. Gives the queue's smoothed
    // distance from half a buffer once a window is complete.
    void observe(uint32_t playPosition, int32_t writeCursor, int32_t bufferFrames, uint32_t nowMs);

    // A window's average exists: decisions may rest on the smoothed queue.
    bool settled() const { return settled_; }
    // The smoothed room beyond half a buffer (positive: too little queued).
    int32_t smoothedDiff() const { return static_cast<int32_t>(smoothed_); }

    // The factor on the rate that cycles become samples at, 1 while the
    // queue keeps its level. `mayLower` false: the mode slows a fast host
    // itself (Wait sleeps), so the trim only ever raises the rate.
    double trim() const { return loop_.rate(); }
    void setMayLower(bool mayLower) { mayLower_ = mayLower; }

    // The write cursor was put half a buffer ahead: the queue's level
    // starts again from there.
    void cursorPlaced();
    // The pacing held the host back (Wait's sleep): the queue of this window
    // sank while the host waited, which says nothing of its speed, so the
    // window leaves the trim as it is.
    void heldBack() { heldBack_ = true; }

    // The rate Smooth pacing sets at every write, averaged over about a
    // second of the host's time (each rate weighed by the cycles it made
    // frames of): what the stream ring can expect to be read at, with the
    // writes' swings left out.
    void noteRate(double rate);
    double averageRate() const { return averageRate_; }

    // The write cursor after the pacing (which may have moved it), and the
    // frames it moved forward over: with what the writes add between two
    // pacings, the cursor's travel through the play buffer since the start.
    // Frames ahead of the cursor hold audio of a lap before once the travel
    // and the distance ahead pass a whole buffer; before that, the silence
    // the buffer started with.
    void placedAt(int32_t writeCursor) {
        lastCursor_ = writeCursor;
        haveCursor_ = true;
    }
    void travelled(int32_t frames) { travel_ += frames; }
    bool aheadHoldsOldAudio(int32_t aheadFrames, int32_t bufferFrames) const {
        return travel_ + aheadFrames > bufferFrames;
    }

private:
    void windowDone(double average, double seconds, int32_t bufferFrames);

    // The loop's gains per frame of smoothed error: at 1,000 frames the
    // proportional term trims the rate by 3 % (more, the farther the queue
    // has gone), the integral by 2 % a second. Higher gains would pass more
    // of the host's and the device's shaking on to the rate, and so to the
    // CD audio's pitch.
    static constexpr double kProportionalGain = 3e-5;
    static constexpr double kIntegralGain = 2e-5;

    // The device's last move and where the position is carried on from.
    bool havePosition_ = false;
    uint32_t lastPosition_ = 0;
    uint32_t movedAtMs_ = 0;
    // The current window.
    bool windowOpen_ = false;
    uint32_t windowStartMs_ = 0;
    double windowSum_ = 0.0;
    int32_t windowCount_ = 0;
    bool heldBack_ = false;
    // The level and the loop; its band is set with the buffer's size.
    bool settled_ = false;
    bool haveLevel_ = false;
    bool mayLower_ = true;
    double level_ = 0.0;
    double smoothed_ = 0.0;
    RateLoop loop_{0.0, kProportionalGain, kIntegralGain};
    double averageRate_ = 1.0;
    double lastRate_ = 1.0;
    int32_t lastWritten_ = 0;   // frames written between the last two pacings
    bool haveCursor_ = false;
    int32_t lastCursor_ = 0;
    int64_t travel_ = 0;
};

} // namespace quorvel
