#include "voice/pacing_trim.h"

#include <algorithm>
#include <cmath>

#include "core/chip_constants.h"

namespace quorvel {

namespace {

// A position the device has not moved for this long is not carried on
// further: the device may have stopped.
constexpr uint32_t kCarryMs = 100;

} // namespace

void PacingTrim::observe(uint32_t playPosition, int32_t writeCursor, int32_t bufferFrames, uint32_t nowMs) {
    if (bufferFrames <= 0) return;
    if (haveCursor_) {
        int32_t written = writeCursor - lastCursor_;
        if (written < 0) written += bufferFrames;
        lastWritten_ = written;
        if (travel_ <= bufferFrames) travel_ += written;
    }
    if (!havePosition_ || playPosition != lastPosition_) {
        havePosition_ = true;
        lastPosition_ = playPosition;
        movedAtMs_ = nowMs;
    }
    const uint32_t since = std::min(nowMs - movedAtMs_, kCarryMs);
    const int64_t carried = static_cast<int64_t>(lastPosition_) + int64_t{since} * kOutputRate / 1000;
    int64_t room = (carried - writeCursor) % bufferFrames;
    if (room < 0) room += bufferFrames;
    const double diff = static_cast<double>(room - bufferFrames / 2);

    if (!windowOpen_) {
        windowOpen_ = true;
        windowStartMs_ = nowMs;
        windowSum_ = 0.0;
        windowCount_ = 0;
    }
    windowSum_ += diff;
    ++windowCount_;
    const uint32_t span = nowMs - windowStartMs_;
    if (span >= kWindowMs) {
        windowOpen_ = false;
        windowDone(windowSum_ / windowCount_, span / 1000.0, bufferFrames);
    }
}

void PacingTrim::windowDone(double average, double seconds, int32_t bufferFrames) {
    smoothed_ = average;
    settled_ = true;
    if (!haveLevel_) {
        haveLevel_ = true;
        level_ = std::clamp(average, -bufferFrames / 8.0, bufferFrames / 8.0);
        return;
    }
    const double error = average - level_;
    const bool heldBack = heldBack_;
    heldBack_ = false;
    if (heldBack) return;
    // Stiffer the farther the queue has gone: a host far off real time is
    // caught before the queue reaches a quarter of the buffer, while the
    // small wanderings of one close to it are answered gently.
    const double stiffened = error * (1.0 + std::abs(error) / (bufferFrames / 8.0));
    loop_.setBand(bufferFrames / 32.0);
    loop_.step(stiffened, error, seconds, mayLower_ ? kLowest : 1.0, kHighest);
}

void PacingTrim::noteRate(double rate) {
    // From the nominal rate: the first writes' rates come from a queue that
    // has not settled yet. The frames written since the last note were made
    // at the last rate.
    if (lastRate_ > 0) {
        const double cycles = lastWritten_ / lastRate_;
        averageRate_ += (lastRate_ - averageRate_) * (1.0 - std::exp(-cycles / kOutputRate));
    }
    lastRate_ = rate;
}

void PacingTrim::cursorPlaced() {
    level_ = 0.0;
    haveLevel_ = true;
    smoothed_ = 0.0;
    windowOpen_ = false;
}

} // namespace quorvel
