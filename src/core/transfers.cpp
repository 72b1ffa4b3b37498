/*
 * Moves 16-bit words between the host and sound RAM at one shared transfer address. Single and
 * block transfers go through the same two steps, so each word advances the address, wraps it and
 * runs the IRQ test. normaliseTransfer aligns that address and brings the register mirror and
 * control register into line with it.
 */
#include <cstdio>

#include "core/registers.h"
#include "core/spu.h"
#include "voice/decode_cache.h"

namespace quorvel {

// One transfer step; the hit test looks at the address after the step, so the
// word whose end reaches the IRQ address is the one that counts.
void SPU::storeStep(uint16_t word) {
    // Clearing bit 0 keeps the byte pair inside RAM: the highest value is 0x7FFFE, so at + 1 is
    // the last byte.
    const uint32_t at = static_cast<uint32_t>(transferAddress) & (kRamMask & ~1u);
    soundRam[at] = static_cast<uint8_t>(word);
    soundRam[at + 1] = static_cast<uint8_t>(word >> 8);
    ctx.decodeCache->invalidate(at);
    // Wraps at the end of RAM: 0x7FFFE + 2 = 0x80000, which masks to 0.
    transferAddress = (transferAddress + 2) & static_cast<int32_t>(kRamMask);
    irqHitTest(transferAddress);
}

uint16_t SPU::loadStep() {
    const uint32_t at = static_cast<uint32_t>(transferAddress) & (kRamMask & ~1u);
    const uint16_t word = static_cast<uint16_t>(soundRam[at] | (soundRam[at + 1] << 8));
    transferAddress = (transferAddress + 2) & static_cast<int32_t>(kRamMask);
    irqHitTest(transferAddress);
    return word;
}

void SPU::writeDma(uint16_t value) { storeStep(value); }

uint16_t SPU::readDma() { return loadStep(); }

void SPU::writeDmaMem(const uint16_t* words, int count) {
    for (int i = 0; i < count; ++i) storeStep(words[i]);
    control &= ~reg::kControlTransferMode;
}

void SPU::readDmaMem(uint16_t* words, int count) {
    std::printf("SPU::readDMAMemory addr=%06lx, size=%06x\n", static_cast<unsigned long>(transferAddress),
                static_cast<unsigned>(count) * 2u);
    for (int i = 0; i < count; ++i) words[i] = loadStep();
    control &= ~reg::kControlTransferMode;
}

bool SPU::transferReady() const { return fifoCount == 0 && (transferAddress & 7) == 0; }

void SPU::normaliseTransfer() {
    // Rounds down to the 8-byte boundary transferReady asks for, 0x1006 becoming 0x1000.
    transferAddress &= ~7;
    irqHitTest(transferAddress);
    mirror[mirrorIndex(reg::kTransferAddress)] = reg::ramUnits(static_cast<uint32_t>(transferAddress));
    control &= ~reg::kControlTransferMode;
    applyControl(control);
    mirror[mirrorIndex(reg::H_SPUctrl)] = control;
}

} // namespace quorvel
