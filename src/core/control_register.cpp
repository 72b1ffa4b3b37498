#include <cstdio>

#include "core/spu.h"

namespace quorvel {

void SPU::writeControl(uint16_t value) {
    control = value;
    applyControl(value);
    // Transfer mode 01 is the manual write that empties the data-port FIFO.
    if (((value >> 4) & 3) == 1 && replay == 0) flushFifo();
}

void SPU::applyControl(uint16_t value) {
    ctx.noise.noiseClock = (((value >> 8) & 3) | 4) << (((value >> 10) & 0xF) + 2);
    output.reverb.masterEnable = (value >> 7) & 1;
    irqEnable = (value >> 6) & 1;
    if (irqEnable) {
        irqHitTest(transferAddress);
    } else {
        // Bit 6 written as 0 is how the host acknowledges the interrupt.
        if (irqFlag) std::printf("SPU::writeRegister H_SPUctrl (Clear IRQ)\n");
        irqFlag = 0;
    }
    stream.cdReverb = (value >> 2) & 1;
}

void SPU::flushFifo() {
    for (int i = 0; i < fifoCount; ++i) storeStep(fifo[i]);
    fifoCount = 0;
}

} // namespace quorvel
