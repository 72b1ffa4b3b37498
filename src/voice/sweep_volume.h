#pragma once
#include <cstdint>

#include "voice/envelope_step.h"

namespace quorvel {

// The decoded state of one volume register (main or voice, left or right).
class SweepVolume {
public:
    virtual ~SweepVolume() = default;

    // Decodes a register value (volume register write).
    void write(uint16_t value);
    // Advances the sweep by one output sample (fixed mode copies the volume).
    void step();
    // How many of the next steps leave the volume applied as it is, and that
    // volume; then those steps at once.
    int32_t quietSteps() const { return sweepMode ? stepper.quietSteps() : EnvelopeStep::kQuietForever; }
    int32_t quietVolume() const { return sweepMode ? ((1 - 2 * negativePhase) * stepper.level) >> 1 : fixedVolume; }
    void skipQuiet(int32_t steps) {
        if (sweepMode) stepper.skipQuiet(steps);
        currentVolume = quietVolume();
    }

    // Zeroes the register-decoded fields, sweep mode through current volume.
    void clearDecoded() {
        sweepMode = fixedVolume = exponential = decrease = negativePhase = sweepRate = currentVolume = 0;
    }

    EnvelopeStep stepper;         // used in sweep mode
    int32_t sweepMode = 0;        // bit 15
    int32_t fixedVolume = 0;      // bits 0-14 as signed 15-bit, -16384..16383
    int32_t exponential = 0;      // bit 14
    int32_t decrease = 0;         // bit 13
    int32_t negativePhase = 0;    // bit 12
    int32_t sweepRate = 0;        // bits 0-6
    int32_t currentVolume = 0;    // what the Mixer applies
};

inline void SweepVolume::step() {
    if (!sweepMode) {
        currentVolume = fixedVolume;
        return;
    }
    stepper.step();
    currentVolume = ((1 - 2 * negativePhase) * stepper.level) >> 1;
}

} // namespace quorvel
