#pragma once
#include <cstdint>

namespace quorvel {

// The 32 reverb registers 0xDC0..0xDFE, as indices into the block the chip
// hands to ReverbUnit::setRegisters; index i is the register at
// reg::reverbOffset(i) (core/registers.h). In a namespace of their own so the
// chip's headers do not see the bare names.
namespace reverb_reg {
enum Index : int {
    apfOffset1,       // 0xDC0
    apfOffset2,       // 0xDC2
    reflectionVolume, // 0xDC4
    combVolume1,      // 0xDC6
    combVolume2,      // 0xDC8
    combVolume3,      // 0xDCA
    combVolume4,      // 0xDCC
    wallVolume,       // 0xDCE
    apfVolume1,       // 0xDD0
    apfVolume2,       // 0xDD2
    sameReflectL,     // 0xDD4
    sameReflectR,     // 0xDD6
    comb1L,           // 0xDD8
    comb1R,           // 0xDDA
    comb2L,           // 0xDDC
    comb2R,           // 0xDDE
    sameSourceL,      // 0xDE0
    sameSourceR,      // 0xDE2
    diffReflectL,     // 0xDE4
    diffReflectR,     // 0xDE6
    comb3L,           // 0xDE8
    comb3R,           // 0xDEA
    comb4L,           // 0xDEC
    comb4R,           // 0xDEE
    diffSourceL,      // 0xDF0
    diffSourceR,      // 0xDF2
    apf1L,            // 0xDF4
    apf1R,            // 0xDF6
    apf2L,            // 0xDF8
    apf2R,            // 0xDFA
    inputVolumeL,     // 0xDFC
    inputVolumeR,     // 0xDFE
};
} // namespace reverb_reg

constexpr int kReverbRegisterCount = 32;

// Volumes are signed fractions of 32768; everything else is an unsigned
// offset in 8-byte units.
constexpr bool isReverbVolume(int index) {
    using namespace reverb_reg;
    return (index >= reflectionVolume && index <= apfVolume2) ||
           index == inputVolumeL || index == inputVolumeR;
}

constexpr int32_t signExtend16(uint16_t value) { return static_cast<int16_t>(value); }

} // namespace quorvel
