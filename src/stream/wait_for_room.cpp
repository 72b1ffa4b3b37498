/*
 * Judges a wait for room by whether the stream's taken-frame count moves between polls.
 */
#include "stream/wait_for_room.h"

namespace quorvel {

DrainWatch::DrainWatch(StreamBuffer& stream, uint32_t nowMs)
    : stream_(stream), seen_(stream.framesTaken()), since_(nowMs) {}

bool DrainWatch::givesUp(uint32_t nowMs) {
    if (stream_.framesTaken() != seen_) {
        seen_ = stream_.framesTaken();
        // Progress restarts the full wait: a frame seen taken at 150 ms moves the timeout from 200
        // to 350.
        since_ = nowMs;
        return false;
    }
    if (stream_.stillStalled()) return true;
    // Unsigned difference: correct across the clock's wrap.
    if (nowMs - since_ >= kStallMs) {
        stream_.markStalled();
        return true;
    }
    return false;
}

} // namespace quorvel
