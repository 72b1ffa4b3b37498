#include <cstdio>

#include "core/registers.h"
#include "core/spu.h"

namespace quorvel {

using reg::field;

void SPU::writeControl(uint16_t value, DataPort dataPort) {
    control = value;
    applyControl(value);
    // The manual-write transfer mode is what empties the data-port FIFO.
    if (field(value, 4, 2) == reg::kTransferManualWrite && dataPort == DataPort::Live) flushFifo();
}

void SPU::applyControl(uint16_t value) {
    ctx.noise.noiseClock = static_cast<int32_t>((field(value, 8, 2) | 4) << (field(value, 10, 4) + 2));
    output.reverb.masterEnable = field(value, 7, 1);
    irqEnable = field(value, 6, 1);
    if (irqEnable) {
        irqHitTest(transferAddress);
    } else {
        // Bit 6 written as 0 is how the host acknowledges the interrupt.
        if (irqFlag) std::printf("SPU::writeRegister H_SPUctrl (Clear IRQ)\n");
        irqFlag = 0;
    }
    stream.cdReverb = field(value, 2, 1);
}

void SPU::flushFifo() {
    for (int i = 0; i < fifoCount; ++i) storeStep(fifo[i]);
    fifoCount = 0;
}

} // namespace quorvel
