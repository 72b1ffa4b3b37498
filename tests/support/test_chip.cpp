/*
 * Fills and inspects a test chip's sound RAM directly, without register writes or DMA, keeping
 * each access inside the 512 KiB by masking its address.
 */
#include "support/test_chip.h"

#include <gtest/gtest.h>

namespace quorvel::test {

TestChip::TestChip(bool resetChip) {
    if (resetChip) {
        // GoogleTest allows one stdout capture at a time, so a capture already running would clash
        // here.
        testing::internal::CaptureStdout();
        spu->reset();
        testing::internal::GetCapturedStdout();
    }
}

uint16_t TestChip::ramWord(uint32_t byteAddress) const {
    // Wraps and drops the low bit: 0x80003 reads bytes 2 and 3, low byte first.
    const uint32_t at = byteAddress & 0x7FFFE;
    return static_cast<uint16_t>(spu->soundRam[at] | (spu->soundRam[at + 1] << 8));
}

void TestChip::setRamWord(uint32_t byteAddress, uint16_t word) {
    const uint32_t at = byteAddress & 0x7FFFE;
    spu->soundRam[at] = static_cast<uint8_t>(word);
    spu->soundRam[at + 1] = static_cast<uint8_t>(word >> 8);
}

void TestChip::putBlock(int32_t blockAddress, int filter, int shift, uint8_t flags, const int8_t (&nibbles)[28]) {
    // Odd block addresses round down to 16 bytes: 3 gives 0x18, then 0x10.
    uint8_t* block = spu->soundRam + (static_cast<uint32_t>(blockAddress) * 8u & 0x7FFF0u);
    block[0] = static_cast<uint8_t>(((filter & 0xF) << 4) | (shift & 0xF));
    block[1] = flags;
    for (int i = 0; i < 14; ++i) {
        // The earlier sample takes the low nibble: 1 then -2 packs as 0xE1.
        block[2 + i] = static_cast<uint8_t>((nibbles[2 * i] & 0xF) | ((nibbles[2 * i + 1] & 0xF) << 4));
    }
}

void TestChip::putBlock(int32_t blockAddress, int filter, int shift, uint8_t flags, int8_t nibble) {
    int8_t nibbles[28];
    for (auto& n : nibbles) n = nibble;
    putBlock(blockAddress, filter, shift, flags, nibbles);
}

} // namespace quorvel::test
