#pragma once
#include <cstdint>

#include "voice/mix_frame.h"

namespace quorvel {

class SPU;

// How many of the next `frames` frames can be mixed as one block, voice by
// voice, with the same result as frame by frame: none of them may hand an
// interrupt to the host (whose callback may change anything), and no voice
// may read sound RAM that the capture buffers or the hardware reverb write
// during the block, since those writes come after all the voices' work. 0:
// the next frame must be mixed on its own.
int32_t blockHorizon(const SPU& spu, const IrqDelivery& irq, int32_t frames);

} // namespace quorvel
