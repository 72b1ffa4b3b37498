#pragma once
#include <cstdint>

// Register addresses and field packing, as the host writes them.
namespace quorvel::tool::reg {

constexpr uint32_t kVoiceBase = 0x1F801C00;
enum VoiceRegister : uint32_t {
    kVolumeLeft = 0x0,
    kVolumeRight = 0x2,
    kPitch = 0x4,
    kStartAddress = 0x6,
    kAdsr1 = 0x8,
    kAdsr2 = 0xA,
    kEnvelopeLevel = 0xC,
    kRepeatAddress = 0xE,
};
constexpr uint32_t voice(int n, VoiceRegister r) { return kVoiceBase + 16u * static_cast<uint32_t>(n) + r; }

constexpr uint32_t kMainVolumeLeft = 0x1F801D80;
constexpr uint32_t kMainVolumeRight = 0x1F801D82;
constexpr uint32_t kReverbVolumeLeft = 0x1F801D84;
constexpr uint32_t kReverbVolumeRight = 0x1F801D86;
constexpr uint32_t kKeyOn = 0x1F801D88;       // +2: voices 16-23
constexpr uint32_t kKeyOff = 0x1F801D8C;      // +2: voices 16-23
constexpr uint32_t kPitchModulation = 0x1F801D90;
constexpr uint32_t kNoise = 0x1F801D94;
constexpr uint32_t kReverbOn = 0x1F801D98;
constexpr uint32_t kEndFlags = 0x1F801D9C;
constexpr uint32_t kReverbWorkArea = 0x1F801DA2;
constexpr uint32_t kTransferAddress = 0x1F801DA6;
constexpr uint32_t kControl = 0x1F801DAA;
constexpr uint32_t kReverbRegisters = 0x1F801DC0;  // 32 registers to 0x1F801DFE

// Control register bits.
constexpr uint16_t kControlEnable = 0x8000;
constexpr uint16_t kControlUnmute = 0x4000;
constexpr uint16_t kControlReverbEnable = 0x0080;
constexpr uint16_t kControlDmaWrite = 0x0020;  // transfer mode 2 in bits 4-5
// Noise clock: bits 8-9 and the shift in bits 10-13.
constexpr uint16_t controlNoise(unsigned shift, unsigned step) {
    return static_cast<uint16_t>((shift & 0xF) << 10 | (step & 3) << 8);
}

// Fixed volume -0x4000..0x3FFF (bit 15 clear).
constexpr uint16_t fixedVolume(int v) { return static_cast<uint16_t>(v & 0x7FFF); }
// Sweep: bit 15 set, bit 14 exponential, bit 13 decrease, bits 0-6 rate.
constexpr uint16_t sweepVolume(bool exponential, bool decrease, unsigned rate) {
    return static_cast<uint16_t>(0x8000 | (exponential ? 0x4000 : 0) | (decrease ? 0x2000 : 0) | (rate & 0x7F));
}

// ADSR word 1: attack exponential (15), attack rate (8-14), decay rate (4-7),
// sustain level (0-3).
constexpr uint16_t adsr1(bool attackExponential, unsigned attackRate, unsigned decayRate, unsigned sustainLevel) {
    return static_cast<uint16_t>((attackExponential ? 0x8000 : 0) | (attackRate & 0x7F) << 8 |
                                 (decayRate & 0xF) << 4 | (sustainLevel & 0xF));
}
// ADSR word 2: sustain exponential (15), sustain decrease (14), sustain rate
// (6-12), release exponential (5), release rate (0-4).
constexpr uint16_t adsr2(bool sustainExponential, bool sustainDecrease, unsigned sustainRate,
                         bool releaseExponential, unsigned releaseRate) {
    return static_cast<uint16_t>((sustainExponential ? 0x8000 : 0) | (sustainDecrease ? 0x4000 : 0) |
                                 (sustainRate & 0x7F) << 6 | (releaseExponential ? 0x20 : 0) |
                                 (releaseRate & 0x1F));
}
// Sustain that holds its level: increasing at rate 127, which never steps.
constexpr unsigned kSustainHold = 0x7F;

// Sound-RAM addresses in registers count 8-byte units.
constexpr uint16_t ramUnits(uint32_t byteAddress) { return static_cast<uint16_t>(byteAddress / 8); }

} // namespace quorvel::tool::reg
