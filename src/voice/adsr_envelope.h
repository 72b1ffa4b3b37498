#pragma once
#include <cstdint>

#include "voice/envelope_step.h"

namespace quorvel {

enum AdsrPhase : int32_t { kPhaseOff = 0, kPhaseAttack = 1, kPhaseDecay = 2, kPhaseSustain = 3, kPhaseRelease = 4 };

class AdsrEnvelope {
public:
    virtual ~AdsrEnvelope() = default;

    // EnvelopeStep::step, then the phase transitions of this sample.
    void step();

    // Phase entries made by register writes and playback.
    void keyOn();     // attack from level 0
    void keyOff();    // release from the current level
    void silence();   // off, level 0
    void writeWord1(uint16_t value);   // ADSR word 1 (+0x8)
    void writeWord2(uint16_t value);   // ADSR word 2 (+0xA)

    // How many of the next steps change neither the level nor the phase.
    int32_t quietSteps() const {
        if (phase == kPhaseAttack && stepper.level == 0x7FFF) return 0;
        if (phase == kPhaseDecay && stepper.level < (sustainLevel + 1) * 2048) return 0;
        return stepper.quietSteps();
    }

    int32_t releaseStepRate() const { return releaseRate == 31 ? 127 : releaseRate * 4; }

    EnvelopeStep stepper;              // its level is the envelope level
    int32_t attackExponential = 0;     // word 1 bit 15
    int32_t attackRate = 0;            // word 1 bits 8-14
    int32_t decayRate = 0;             // word 1 bits 4-7
    int32_t sustainLevel = 0;          // word 1 bits 0-3
    int32_t sustainExponential = 0;    // word 2 bit 15
    int32_t sustainDecrease = 0;       // word 2 bit 14
    int32_t sustainRate = 0;           // word 2 bits 6-12
    int32_t releaseExponential = 0;    // word 2 bit 5
    int32_t releaseRate = 0;           // word 2 bits 0-4
    int32_t phase = kPhaseOff;
};

inline void AdsrEnvelope::step() {
    stepper.step();
    // One transition per sample: the phase that was running decides.
    switch (phase) {
    case kPhaseAttack:
        if (stepper.level == 0x7FFF) {
            phase = kPhaseDecay;
            stepper.set(1, 1, decayRate * 4);
        }
        break;
    case kPhaseDecay:
        if (stepper.level < (sustainLevel + 1) * 2048) {
            phase = kPhaseSustain;
            stepper.set(sustainDecrease, sustainExponential, sustainRate);
        }
        break;
    default:
        break;
    }
}

} // namespace quorvel
