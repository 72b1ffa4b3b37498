#pragma once
#include <cstdint>

#include "reverb/reverb_registers.h"

// The chip's register map. The host reaches the chip at 0x1F801C00..0x1F801FFF
// and the chip selects a register by the address's low 12 bits, so the map is
// written in those offsets (0xC00..0xFFF); address() gives the host's address.
// Header-only, so the companion can share it without linking the chip.
namespace quorvel::reg {

// `width` bits of a register value starting at bit `low`.
constexpr uint32_t field(uint32_t value, int low, int width) { return (value >> low) & ((1u << width) - 1u); }
// The same bits read as a two's-complement number.
constexpr int32_t signedField(uint32_t value, int low, int width) {
    const uint32_t sign = 1u << (width - 1);
    return static_cast<int32_t>(field(value, low, width) ^ sign) - static_cast<int32_t>(sign);
}
// A field's value, cut to `width` bits, moved to bit `low`: field()'s inverse.
constexpr uint32_t place(uint32_t fieldValue, int low, int width) {
    return (fieldValue & ((1u << width) - 1u)) << low;
}

// The window.
constexpr uint32_t kHostBase = 0x1F801000;   // the host's address of offset 0
constexpr uint32_t kWindowStart = 0xC00;
constexpr uint32_t kWindowEnd = 0x1000;
constexpr uint32_t offsetOf(uint32_t address) { return address & 0xFFF; }
constexpr uint32_t address(uint32_t offset) { return kHostBase | offset; }
// Lower offsets are not the chip's; they must reach neither RAM nor state.
constexpr bool insideWindow(uint32_t address) { return offsetOf(address) >= kWindowStart; }

// Voice n's registers: a 16-byte block at 0xC00 + 16 n.
constexpr int kVoiceCount = 24;
constexpr uint32_t kVoiceBlocks = 0xC00;
constexpr uint32_t kVoiceBlockBytes = 16;
constexpr uint32_t kVoiceBlocksEnd = kVoiceBlocks + kVoiceCount * kVoiceBlockBytes;   // 0xD80
enum VoiceRegister : uint32_t {
    kVolumeLeft = 0x0,
    kVolumeRight = 0x2,
    kPitch = 0x4,
    kStartAddress = 0x6,     // 8-byte units
    kAdsr1 = 0x8,
    kAdsr2 = 0xA,
    kEnvelopeLevel = 0xC,
    kRepeatAddress = 0xE,    // 8-byte units
};
constexpr uint32_t voiceOffset(int voice, VoiceRegister r) {
    return kVoiceBlocks + kVoiceBlockBytes * static_cast<uint32_t>(voice) + r;
}
constexpr uint32_t voiceAddress(int voice, VoiceRegister r) { return address(voiceOffset(voice, r)); }
// For an offset inside the voice blocks: whose block, and where in it.
constexpr int voiceOf(uint32_t offset) { return static_cast<int>((offset - kVoiceBlocks) / kVoiceBlockBytes); }
constexpr uint32_t inVoiceBlock(uint32_t offset) { return offset % kVoiceBlockBytes; }

// The global registers. The per-voice bit registers come in pairs: voices
// 0-15 in the low register (bit n = voice n), voices 16-23 in bits 0-7 of
// the high one.
enum Register : uint32_t {
    kMainVolumeLeft = 0xD80,
    kMainVolumeRight = 0xD82,
    kReverbVolumeLeft = 0xD84,
    kReverbVolumeRight = 0xD86,
    kKeyOnLow = 0xD88,
    kKeyOnHigh = 0xD8A,
    kKeyOffLow = 0xD8C,
    kKeyOffHigh = 0xD8E,
    kPitchModulationLow = 0xD90,
    kPitchModulationHigh = 0xD92,
    kNoiseLow = 0xD94,
    kNoiseHigh = 0xD96,
    kReverbOnLow = 0xD98,
    kReverbOnHigh = 0xD9A,
    kEndFlagsLow = 0xD9C,        // read back as ChannelActive
    kEndFlagsHigh = 0xD9E,
    kWorkAreaStart = 0xDA2,      // the hardware reverb's work area, 8-byte units
    H_SPUirqAddr = 0xDA4,        // 8-byte units
    kTransferAddress = 0xDA6,    // 8-byte units
    kDataPort = 0xDA8,
    H_SPUctrl = 0xDAA,
    kStatus = 0xDAE,
    kCdVolumeLeft = 0xDB0,
    kCdVolumeRight = 0xDB2,
    kExternalVolumeLeft = 0xDB4,
    kExternalVolumeRight = 0xDB6,
    kCurrentMainVolumeLeft = 0xDB8,    // reads give the current main volume; writes are unknown
    kCurrentMainVolumeRight = 0xDBA,
    kReverbRegisters = 0xDC0,    // 32 registers, 0xDC0..0xDFE
    kVoiceVolumes = 0xE00,       // reads give voice n's current volumes, left at 0xE00 + 4 n, right at + 2
    kVoiceVolumesEnd = 0xE60,
};

// The reverb block: reverb_reg::Index i is the register at reverbOffset(i).
constexpr uint32_t kReverbRegistersEnd = kReverbRegisters + 2 * kReverbRegisterCount;
constexpr uint32_t reverbOffset(int index) { return kReverbRegisters + 2u * static_cast<uint32_t>(index); }
static_assert(reverbOffset(reverb_reg::inputVolumeR) == 0xDFE && kReverbRegistersEnd == kVoiceVolumes);

// Reset and save states cover the registers below the voice volumes.
constexpr uint32_t kStateRegistersEnd = kVoiceVolumes;

// The offsets each side logs as unknown, side by side because they differ:
// 0xDB8, 0xDBA, 0xDBE and the odd offsets up to 0xDBF are unknown to writes
// only. Each list is kept as it is; its lines are part of the plug-in's output.
constexpr bool isUnknownWrite(uint32_t offset) {
    return offset == 0xDA0 || offset == 0xDAC || (offset >= 0xDB8 && offset <= 0xDBF) || offset >= 0xE60;
}
constexpr bool isUnknownRead(uint32_t offset) {
    return offset == 0xDA0 || offset == 0xDAC || offset == 0xDBC || offset >= 0xE60;
}

// H_SPUctrl. Bits 0, 1 and 3 are kept but act on nothing; so do enable and
// unmute, which the chip never consults.
constexpr uint16_t kControlEnable = 0x8000;          // bit 15
constexpr uint16_t kControlUnmute = 0x4000;          // bit 14
constexpr uint16_t kControlReverbEnable = 0x0080;    // bit 7, the reverb's masterEnable
constexpr uint16_t kControlIrqEnable = 0x0040;       // bit 6; written 0, it acknowledges the interrupt
constexpr uint16_t kControlCdReverb = 0x0004;        // bit 2, CD audio into the reverb
// Bits 4-5: the transfer mode.
enum TransferMode : uint32_t {
    kTransferStop = 0,
    kTransferManualWrite = 1,    // empties the data-port FIFO into RAM
    kTransferDmaWrite = 2,
    kTransferDmaRead = 3,
};
constexpr uint16_t kControlTransferMode = 0x0030;
constexpr uint16_t controlTransferMode(TransferMode mode) { return static_cast<uint16_t>(place(mode, 4, 2)); }
constexpr uint16_t kControlDmaWrite = controlTransferMode(kTransferDmaWrite);
// The noise clock: its step in bits 8-9, its shift in bits 10-13.
constexpr uint16_t controlNoise(unsigned shift, unsigned step) {
    return static_cast<uint16_t>(place(shift, 10, 4) | place(step, 8, 2));
}
constexpr uint16_t kControlNoiseClock = controlNoise(0xF, 3);

// Volume registers (main and voice): bit 15 selects a sweep.
// Fixed: bits 0-14, a signed volume -0x4000..0x3FFF.
constexpr uint16_t fixedVolume(int volume) {
    return static_cast<uint16_t>(place(static_cast<uint32_t>(volume), 0, 15));
}
// Sweep: bit 14 exponential, bit 13 decrease, bits 0-6 rate.
constexpr uint16_t sweepVolume(bool exponential, bool decrease, unsigned rate) {
    return static_cast<uint16_t>(place(1, 15, 1) | place(exponential, 14, 1) | place(decrease, 13, 1) |
                                 place(rate, 0, 7));
}

// ADSR word 1: attack exponential (15), attack rate (8-14), decay rate (4-7),
// sustain level (0-3).
constexpr uint16_t adsr1(bool attackExponential, unsigned attackRate, unsigned decayRate, unsigned sustainLevel) {
    return static_cast<uint16_t>(place(attackExponential, 15, 1) | place(attackRate, 8, 7) |
                                 place(decayRate, 4, 4) | place(sustainLevel, 0, 4));
}
// ADSR word 2: sustain exponential (15), sustain decrease (14), sustain rate
// (6-12), release exponential (5), release rate (0-4).
constexpr uint16_t adsr2(bool sustainExponential, bool sustainDecrease, unsigned sustainRate,
                         bool releaseExponential, unsigned releaseRate) {
    return static_cast<uint16_t>(place(sustainExponential, 15, 1) | place(sustainDecrease, 14, 1) |
                                 place(sustainRate, 6, 7) | place(releaseExponential, 5, 1) |
                                 place(releaseRate, 0, 5));
}
// A sustain that holds its level: increasing at rate 127, which never steps.
constexpr unsigned kSustainHold = 0x7F;

// Sound-RAM addresses in registers count 8-byte units.
constexpr uint16_t ramUnits(uint32_t byteAddress) { return static_cast<uint16_t>(byteAddress / 8); }

} // namespace quorvel::reg
