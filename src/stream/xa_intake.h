#pragma once
#include <cstdint>

#include "stream/stream_buffer.h"
#include "stream/wait_for_room.h"
#include "stream/xa_block.h"

namespace quorvel {

// The shape of the audio an XA block carries.
struct XaShape {
    int32_t lenBytes = 0;
    int32_t rate = 0;
    int32_t channels = 0;
};

// Hosts that pass a full sector's 8064 bytes as the count get it turned into
// frames (4032 mono, 2016 stereo), stored back into their block. Blocks whose
// `stereo` is not 0 or 1 are left alone.
void applyFullSectorCount(XaBlock& block);

// Reads the block's shape; false when it carries nothing to play: no audio
// (rate 0, stereo -1, count 0) or fields that cannot be played safely (see
// the note in xa_intake.cpp). A count beyond the samples array is clipped.
bool readXaShape(const XaBlock& block, XaShape& shape);

// The XA intake under the global lock (held on entry and on return): the
// full-sector rule, then admission and the resampled write, waiting for room
// while xaWait is nonzero and something drains the ring. xaWait is the
// applied setting itself, read at every poll: the realtime window may change
// it while the lock is released.
void playXaBlock(StreamBuffer& stream, XaBlock& block, const int32_t& xaWait, IntakeLock& lock);

} // namespace quorvel
