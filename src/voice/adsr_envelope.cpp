/*
 * Turns key events and ADSR register writes into stepper settings. The stepper holds only the
 * running phase's direction, curve and rate, so a phase entry, or a write to the running phase's
 * fields, has to load it again; step() makes the moves from attack to decay to sustain.
 */
#include "voice/adsr_envelope.h"

#include "core/registers.h"

namespace quorvel {

using reg::field;

void AdsrEnvelope::keyOn() {
    phase = kPhaseAttack;
    stepper.set(0, attackExponential, attackRate);
    stepper.level = 0;
}

void AdsrEnvelope::keyOff() {
    phase = kPhaseRelease;
    stepper.set(1, releaseExponential, releaseStepRate());
}

void AdsrEnvelope::silence() {
    phase = kPhaseOff;
    stepper.set(0, 0, 127);
    stepper.level = 0;
}

void AdsrEnvelope::writeWord1(uint16_t value) {
    attackExponential = field(value, 15, 1);
    attackRate = field(value, 8, 7);
    decayRate = field(value, 4, 4);
    sustainLevel = field(value, 0, 4);
    // A new sustain level needs no reload, as step() compares against it afresh on each decay
    // sample.
    if (phase == kPhaseAttack) stepper.set(0, attackExponential, attackRate);
    else if (phase == kPhaseDecay) stepper.set(1, 1, decayRate * 4);
}

void AdsrEnvelope::writeWord2(uint16_t value) {
    sustainExponential = field(value, 15, 1);
    sustainDecrease = field(value, 14, 1);
    sustainRate = field(value, 6, 7);
    releaseExponential = field(value, 5, 1);
    releaseRate = field(value, 0, 5);
    if (phase == kPhaseSustain) stepper.set(sustainDecrease, sustainExponential, sustainRate);
    else if (phase == kPhaseRelease) stepper.set(1, releaseExponential, releaseStepRate());
}

} // namespace quorvel
