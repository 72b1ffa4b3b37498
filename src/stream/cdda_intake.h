#pragma once
#include <cstdint>

#include "stream/stream_buffer.h"
#include "stream/wait_for_room.h"

namespace quorvel {

// The bytes of a CD-DA block that the ring takes: whole stereo frames, at
// most StreamBuffer::kMaxBlockBytes; 0 when the block is refused (negative
// count, no samples, or too short to fill the 147-frame lead-in).
int32_t usableCddaBytes(const int16_t* samples, int32_t byteCount);

// The CD-DA intake under the global lock (held on entry and on return):
// 44,100 Hz stereo straight into the ring, with the same wait as XA (xaWait
// read at every poll).
void playCddaBlock(StreamBuffer& stream, const int16_t* samples, int32_t byteCount,
                   const int32_t& xaWait, IntakeLock& lock);

} // namespace quorvel
