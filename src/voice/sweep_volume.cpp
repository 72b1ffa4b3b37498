#include "voice/sweep_volume.h"

namespace quorvel {

void SweepVolume::write(uint16_t value) {
    sweepMode = (value >> 15) & 1;
    fixedVolume = static_cast<int32_t>(value & 0x3FFF) - ((value & 0x4000) ? 0x4000 : 0);
    exponential = (value >> 14) & 1;
    decrease = (value >> 13) & 1;
    negativePhase = (value >> 12) & 1;
    sweepRate = value & 0x7F;
    if (sweepMode) {
        // The sweep continues from the volume in force.
        stepper.set(decrease, exponential, sweepRate);
        const int32_t twice = 2 * currentVolume;
        stepper.level = twice < 0 ? -twice : twice;
    } else {
        currentVolume = fixedVolume;
    }
}

} // namespace quorvel
