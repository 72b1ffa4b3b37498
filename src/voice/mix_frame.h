#pragma once
#include <cstdint>

#include "voice/frame.h"
#include "voice/voice.h"

namespace quorvel {

class SPU;

// Where the interrupts of a frame go: the Mixer's callback (by reference: a
// callback may register another), its hits not yet handed over and its
// wait-for-CPU flag.
struct IrqDelivery {
    void (*&callback)();
    int32_t& pending;
    bool& waitingForCpu;
};

// One output sample of the whole chip into dest: noise, voices, CD audio,
// capture buffers, reverb, main volumes, interrupt. True when an interrupt
// went to the host under SPUIRQWaitCPUAction and the caller must stop here.
bool mixFrame(SPU& spu, const IrqDelivery& irq, Frame& dest);

// The same for up to count frames, mixed in blocks where nothing can reach
// into a block from outside it, frame by frame elsewhere. The frames mixed:
// fewer than count after an interrupt that makes the host wait.
int32_t mixFrames(SPU& spu, const IrqDelivery& irq, Frame* dest, int32_t count);

// The parts of a frame, in order, after the noise clock and the voices:
// CD audio, the capture buffers (with voices 1 and 3's outputs of this
// frame), the reverb, the main volumes, the frame itself and the sample
// counter; then the end of the frame's interrupts, with mixFrame's result.
void finishFrame(SPU& spu, VoiceSums sums, int32_t voice1Output, int32_t voice3Output, Frame& dest);

} // namespace quorvel
