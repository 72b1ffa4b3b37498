#include "stream/cdda_intake.h"

#include "core/chip_constants.h"

namespace quorvel {

int32_t usableCddaBytes(const int16_t* samples, int32_t byteCount) {
    if (samples == nullptr || byteCount <= 0) return 0;
    // A trailing partial frame is dropped and a longer block is cut at the
    // staging limit: both read less than the host gave.
    int32_t bytes = byteCount < StreamBuffer::kMaxBlockBytes ? byteCount : StreamBuffer::kMaxBlockBytes;
    bytes &= ~3;
    if (!StreamBuffer::acceptsShape(bytes, kOutputRate, 2)) return 0;
    return bytes;
}

void playCddaBlock(StreamBuffer& stream, const int16_t* samples, int32_t byteCount,
                   const int32_t& xaWait, IntakeLock& lock) {
    const int32_t bytes = usableCddaBytes(samples, byteCount);
    if (bytes == 0) return;
    constexpr int32_t rate = kOutputRate;   // CD-DA arrives at the output rate
    // usableCddaBytes checked the shape: a false prepare can only mean no room.
    waitForRoom(stream, lock, [&] {
        return stream.prepare(bytes, rate, 2, xaWait != 0) ? Admission::kAdmitted : Admission::kNoRoom;
    });
    stream.write(samples, bytes, rate, 2);
}

} // namespace quorvel
