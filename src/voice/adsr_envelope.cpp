#include "voice/adsr_envelope.h"

namespace quorvel {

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
    attackExponential = (value >> 15) & 1;
    attackRate = (value >> 8) & 0x7F;
    decayRate = (value >> 4) & 0xF;
    sustainLevel = value & 0xF;
    if (phase == kPhaseAttack) stepper.set(0, attackExponential, attackRate);
    else if (phase == kPhaseDecay) stepper.set(1, 1, decayRate * 4);
}

void AdsrEnvelope::writeWord2(uint16_t value) {
    sustainExponential = (value >> 15) & 1;
    sustainDecrease = (value >> 14) & 1;
    sustainRate = (value >> 6) & 0x7F;
    releaseExponential = (value >> 5) & 1;
    releaseRate = value & 0x1F;
    if (phase == kPhaseSustain) stepper.set(sustainDecrease, sustainExponential, sustainRate);
    else if (phase == kPhaseRelease) stepper.set(1, releaseExponential, releaseStepRate());
}

} // namespace quorvel
