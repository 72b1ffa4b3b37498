#include <cstdio>

#include "core/spu.h"

namespace quorvel {

namespace {

// Reads of the current volumes return them doubled, truncated to 16 bits.
uint16_t doubled(int32_t volume) { return static_cast<uint16_t>(static_cast<uint32_t>(volume) * 2u); }

} // namespace

uint16_t SPU::statusWord() const {
    uint16_t status = statusHigh & 0xF000;
    status |= ((captureOffset >> 9) & 1) << 11;
    status |= (irqFlag & 1) << 6;
    switch ((control >> 4) & 3) {
    case 1: status |= 0x0010; break;
    case 2: status |= 0x02A0; break;
    case 3: status |= 0x01B0; break;
    default: break;
    }
    return status;
}

uint16_t SPU::readRegister(uint32_t address) {
    const uint32_t offset = address & 0xFFF;
    if (offset < 0xC00) return 0;

    if (offset >= 0xE00 && offset < 0xE60 && (offset & 1) == 0) {
        const Voice& voice = voices[(offset - 0xE00) >> 2];
        return doubled((offset & 2) ? voice.volumeRight.currentVolume : voice.volumeLeft.currentVolume);
    }
    if (offset < 0xD80) {
        const Voice& voice = voices[(offset - 0xC00) >> 4];
        if ((offset & 0xF) == 0xC) return static_cast<uint16_t>(voice.envelope.stepper.level);
        if ((offset & 0xF) == 0xE) return static_cast<uint16_t>(voice.repeatAddress);
        return mirror[mirrorIndex(address)];
    }

    switch (offset) {
    case 0xD9C: {
        uint16_t flags = 0;
        for (int n = 0; n < 16; ++n) flags |= (voices[n].endFlag ? 1u : 0u) << n;
        std::printf("SPU::readRegister ChannelActive-L value=XX%04x\n", flags);
        return flags;
    }
    case 0xD9E: {
        uint16_t flags = 0;
        for (int n = 0; n < 8; ++n) flags |= (voices[16 + n].endFlag ? 1u : 0u) << n;
        std::printf("SPU::readRegister ChannelActive-H value=%02xXXXX\n", flags);
        return flags;
    }
    case 0xDAA: return control;
    case 0xDAE: return statusWord();
    case 0xDB8: return doubled(output.mainVolumeLeft.currentVolume);
    case 0xDBA: return doubled(output.mainVolumeRight.currentVolume);
    default: break;
    }

    if (offset == 0xDA0 || offset == 0xDAC || offset == 0xDBC || offset >= 0xE60) {
        std::printf("SPU: readRegister (unknown register=%08lx)\n", static_cast<unsigned long>(address));
    }
    return mirror[mirrorIndex(address)];
}

} // namespace quorvel
