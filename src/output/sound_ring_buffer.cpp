// The play buffer shared by the wave mapper and SDL devices.
#include "output/sound_ring_buffer.h"

#include <cstring>
#include <new>

#include "core/chip_constants.h"
#include "output/play_buffer_size.h"
#include "voice/sound_device.h"

namespace quorvel {

// Keeps a loop of frames and a mirror behind it in one allocation, with consume copying the loop's
// start into the mirror and commit copying the mirror back to the start. Both use the same mirror,
// so the devices hold one lock from lockRegion to commit and another consume cannot overwrite a
// region being written. Only the loop is cleared here, as consume fills what it needs of the
// mirror.
SoundRingBuffer::SoundRingBuffer(uint32_t length, TimeServices& time)
    : time_(time),
      frames_(new Frame[2 * static_cast<size_t>(length)]),
      length_(length),
      readCursor_(length / 8),
      timeBase_(time.milliseconds()) {
    std::memset(frames_.get(), 0, static_cast<size_t>(length) * sizeof(Frame));
}

std::unique_ptr<SoundRingBuffer> SoundRingBuffer::create(uint32_t& length, TimeServices& time) {
    try {
        return std::make_unique<SoundRingBuffer>(length, time);
    } catch (const std::bad_alloc&) {
        length = playBufferFrames(kDefaultSoundBufferSize);
        return std::make_unique<SoundRingBuffer>(length, time);
    }
}

uint32_t SoundRingBuffer::position() const {
    if (!clockFromTime) return readCursor();
    // 64 bits keep the product with the output rate from overflowing.
    const uint64_t elapsed = time_.milliseconds() - timeBase_;
    const uint32_t frame = static_cast<uint32_t>(elapsed * kOutputRate / 1000u);
    return frame % length_;
}

Frame* SoundRingBuffer::lockRegion(uint32_t start, uint32_t count) {
    writeStart_ = start;
    writeCount_ = count;
    return frames_.get() + start;
}

void SoundRingBuffer::commit() {
    const uint64_t end = static_cast<uint64_t>(writeStart_) + writeCount_;
    if (end <= length_) return;
    // With length 16384, a region of 1000 frames from 16000 ends at 17000, so 616 frames go to the
    // start.
    const size_t beyond = static_cast<size_t>(end - length_);
    std::memcpy(frames_.get(), frames_.get() + length_, beyond * sizeof(Frame));
}

Frame* SoundRingBuffer::consume(uint32_t count) {
    const uint32_t cursor = readCursor();
    const uint64_t end = static_cast<uint64_t>(cursor) + count;
    if (end > length_) {
        const size_t beyond = static_cast<size_t>(end - length_);
        std::memcpy(frames_.get() + length_, frames_.get(), beyond * sizeof(Frame));
    }
    uint32_t next = cursor + count;
    // One subtraction is enough because cursor is below length and count at most length; landing
    // exactly on length gives 0.
    if (next >= length_) next -= length_;
    readCursor_.store(next, std::memory_order_relaxed);
    return frames_.get() + cursor;
}

} // namespace quorvel
