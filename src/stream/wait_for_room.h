#pragma once
#include <cstdint>

#include "stream/stream_buffer.h"

namespace quorvel {

// What the intake needs from its caller while it waits for room in the ring:
// the global lock (held on entry), a yield and a millisecond clock. The
// plug-in binds it to the process-wide lock; tests drive a fake.
class IntakeLock {
public:
    virtual ~IntakeLock() = default;
    virtual void leave() = 0;
    virtual void yield() = 0;
    virtual void take() = 0;
    virtual uint32_t nowMs() = 0;
};

// Decides when a wait for room cannot end: only the Mixer's clock drains the
// ring, and when no frame has been taken for kStallMs (output closed, clock
// stopped, the Mixer waiting for the very host thread that waits here) the
// wait gives up and the block goes in at once, as it does with the wait off.
// The give-up is remembered in the ring, so later blocks do not wait again
// until a frame has been taken.
class DrainWatch {
public:
    static constexpr uint32_t kStallMs = 200;

    DrainWatch(StreamBuffer& stream, uint32_t nowMs);

    // Called after each refused admission; true when waiting longer is futile.
    bool givesUp(uint32_t nowMs);

private:
    StreamBuffer& stream_;
    uint64_t seen_;
    uint32_t since_;
};

// What one poll of a waiting intake found.
enum class Admission {
    kAdmitted,   // the block may be written now
    kNoRoom,     // wait, unless nothing drains the ring
    kRefused,    // nothing to write
};

// Polls under the lock, leaving it between polls so the Mixer can drain the
// ring, until the block is admitted or refused or the DrainWatch gives up.
// True when the block is to be written: admitted, or the wait gave up.
template <typename Poll>
bool waitForRoom(StreamBuffer& stream, IntakeLock& lock, Poll poll) {
    DrainWatch watch(stream, lock.nowMs());
    for (;;) {
        const Admission admission = poll();
        if (admission == Admission::kRefused) return false;
        if (admission == Admission::kAdmitted || watch.givesUp(lock.nowMs())) return true;
        lock.leave();
        lock.yield();
        lock.take();
    }
}

} // namespace quorvel
