#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/system_time.h"
#include "voice/frame.h"

namespace quorvel {

// The loop of length frames that the wave mapper and SDL devices play, with a
// mirror of the same size behind it so that every region handed to the writer
// or the reader is one contiguous run, even across the end of the loop.
class SoundRingBuffer {
public:
    SoundRingBuffer(uint32_t length, TimeServices& time);

    // The ring for length frames or, when the process cannot give that much
    // (a huge hand-edited buffer size in a 32-bit host), for the default play
    // buffer; length is set to what was made.
    static std::unique_ptr<SoundRingBuffer> create(uint32_t& length, TimeServices& time);

    // The frame being played: readCursor, or from the wall clock while no
    // consumer runs.
    uint32_t position() const;
    Frame* lockRegion(uint32_t start, uint32_t count);
    // Moves the part of the last region that lies in the mirror to the start.
    void commit();
    // The reader takes count frames (at most length) from readCursor on.
    Frame* consume(uint32_t count);

    uint32_t length() const { return length_; }
    uint32_t readCursor() const { return readCursor_.load(std::memory_order_relaxed); }
    Frame* frames() { return frames_.get(); }

    // Set by the writer's thread before the consumer starts.
    bool clockFromTime = true;

private:
    TimeServices& time_;
    std::unique_ptr<Frame[]> frames_;
    uint32_t length_;
    uint32_t writeStart_ = 0;
    uint32_t writeCount_ = 0;
    // Moved by the consumer thread, read by position() on the writer's.
    std::atomic<uint32_t> readCursor_;
    uint32_t timeBase_;
};

} // namespace quorvel
