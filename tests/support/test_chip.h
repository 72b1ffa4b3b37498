#pragma once
#include <cstdint>
#include <memory>

#include "core/chip.h"

namespace quorvel::test {

// A fresh chip with its own context, settings and decode cache, held on the
// heap so a test can keep a TestChip on its stack. The constructor resets the
// chip (as SPUinit does) and discards the reset's log lines, so build it
// before capturing stdout.
struct TestChip {
    explicit TestChip(bool resetChip = true);

    void write(uint32_t address, uint16_t value) { spu->writeRegister(address, value); }
    uint16_t read(uint32_t address) { return spu->readRegister(address); }

    // Sound RAM helpers; addresses in bytes.
    uint16_t ramWord(uint32_t byteAddress) const;
    void setRamWord(uint32_t byteAddress, uint16_t word);

    // Writes a 16-byte ADPCM block at block address (8-byte units): header
    // byte (filter << 4 | shift), flag byte, and 28 nibbles -8..7.
    void putBlock(int32_t blockAddress, int filter, int shift, uint8_t flags, const int8_t (&nibbles)[28]);
    // Same with every nibble equal.
    void putBlock(int32_t blockAddress, int filter, int shift, uint8_t flags, int8_t nibble);

    std::unique_ptr<Chip> parts = std::make_unique<Chip>();
    AppliedSettings& applied = parts->applied;
    DecodeCache* const cache = &parts->decodeCache;
    ChipContext& ctx = parts->ctx;
    SPU* const spu = &parts->spu;
};

} // namespace quorvel::test
