/*
 * Decodes a volume register write: a fixed volume applies at once, while a sweep is handed to the
 * stepper, which step() then advances sample by sample.
 */
#include "voice/sweep_volume.h"

#include "core/registers.h"

namespace quorvel {

using reg::field;

void SweepVolume::write(uint16_t value) {
    sweepMode = field(value, 15, 1);
    fixedVolume = reg::signedField(value, 0, 15);
    exponential = field(value, 14, 1);
    decrease = field(value, 13, 1);
    negativePhase = field(value, 12, 1);
    sweepRate = field(value, 0, 7);
    if (sweepMode) {
        // The sweep continues from the volume in force.
        stepper.set(decrease, exponential, sweepRate);
        // The level holds twice the magnitude and negativePhase alone gives the sign: a volume of
        // -100 starts at level 200, which step() halves.
        const int32_t twice = 2 * currentVolume;
        stepper.level = twice < 0 ? -twice : twice;
    } else {
        currentVolume = fixedVolume;
    }
}

} // namespace quorvel
