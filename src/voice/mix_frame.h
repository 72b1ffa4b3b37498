#pragma once
#include <cstdint>

#include "voice/frame.h"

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

} // namespace quorvel
