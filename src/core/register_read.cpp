/*
 * Answers the host's register reads. Values that the running chip changes, such as current
 * volumes, envelope levels, end flags and the status word, are built from live state; the other
 * registers come back from the mirror that writes fill. A read changes no chip state, though
 * end-flag reads and unknown offsets print a log line.
 */
#include <cstdio>

#include "core/registers.h"
#include "core/spu.h"

namespace quorvel {

using namespace reg;

namespace {

// Reads of the current volumes return them doubled, truncated to 16 bits.
uint16_t doubled(int32_t volume) { return static_cast<uint16_t>(static_cast<uint32_t>(volume) * 2u); }

} // namespace

uint16_t SPU::statusWord() const {
    // Bit 11 of the status write is not reported: the capture half is.
    uint32_t status = statusHigh & 0xF000;
    // Bit 9 of the capture offset tells the halves apart: offset 0x1FF reports 0 in status bit 11,
    // 0x200 reports 1.
    status |= place(field(static_cast<uint32_t>(captureOffset), 9, 1), 11, 1);
    status |= place(static_cast<uint32_t>(irqFlag), 6, 1);
    switch (field(control, 4, 2)) {
    case kTransferManualWrite: status |= 0x0010; break;
    case kTransferDmaWrite: status |= 0x02A0; break;
    case kTransferDmaRead: status |= 0x01B0; break;
    default: break;
    }
    return static_cast<uint16_t>(status);
}

uint16_t SPU::readRegister(uint32_t address) {
    const uint32_t offset = offsetOf(address);
    // The lookups below rely on this check: voiceOf() subtracts 0xC00, which would wrap for a
    // lower offset and index outside the voices.
    if (!insideWindow(address)) return 0;

    if (offset >= kVoiceVolumes && offset < kVoiceVolumesEnd && (offset & 1) == 0) {
        const Voice& voice = voices[(offset - kVoiceVolumes) / 4];
        // Each voice has 4 bytes here: 0xE06 is 6 bytes in, so voice 1, and its offset bit 1
        // selects the right volume.
        return doubled((offset & 2) ? voice.volumeRight.currentVolume : voice.volumeLeft.currentVolume);
    }
    if (offset < kVoiceBlocksEnd) {
        const Voice& voice = voices[voiceOf(offset)];
        if (inVoiceBlock(offset) == kEnvelopeLevel) return static_cast<uint16_t>(voice.envelope.stepper.level);
        if (inVoiceBlock(offset) == kRepeatAddress) return static_cast<uint16_t>(voice.repeatAddress);
        return mirror[mirrorIndex(address)];
    }

    switch (offset) {
    case kEndFlagsLow: {
        uint16_t flags = 0;
        for (int n = 0; n < 16; ++n) flags |= (voices[n].endFlag ? 1u : 0u) << n;
        std::printf("SPU::readRegister ChannelActive-L value=XX%04x\n", flags);
        return flags;
    }
    case kEndFlagsHigh: {
        uint16_t flags = 0;
        for (int n = 0; n < 8; ++n) flags |= (voices[16 + n].endFlag ? 1u : 0u) << n;
        std::printf("SPU::readRegister ChannelActive-H value=%02xXXXX\n", flags);
        return flags;
    }
    case H_SPUctrl: return control;
    case kStatus: return statusWord();
    case kCurrentMainVolumeLeft: return doubled(output.mainVolumeLeft.currentVolume);
    case kCurrentMainVolumeRight: return doubled(output.mainVolumeRight.currentVolume);
    default: break;
    }

    if (isUnknownRead(offset)) {
        std::printf("SPU: readRegister (unknown register=%08lx)\n", static_cast<unsigned long>(address));
    }
    // Unknown offsets are logged but still answered from the mirror.
    return mirror[mirrorIndex(address)];
}

} // namespace quorvel
