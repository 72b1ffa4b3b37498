// Key on, key off and the reset: the events that start, release and clear a
// voice.
#include "core/chip_context.h"
#include "voice/block_loop.h"
#include "voice/load_block.h"
#include "voice/voice.h"

namespace quorvel {

void Voice::keyOn(ChipContext& ctx) {
    currentBlock = startAddress & 0xFFFE;
    endFlag = 0;
    applyEnteringBlockRule(*this, blockFlags(ctx.soundRam, currentBlock));
    loadBlock(*this, ctx, true);
    envelope.keyOn();
    position = 4096;
    irqMark = 0;
}

void Voice::keyOff() {
    envelope.keyOff();
    irqMark = 0;
}

void Voice::reset() {
    endFlag = 1;
    pitch = startAddress = repeatAddress = 0;
    pitchModulation = noise = reverb = 0;
    irqMark = 0;
    position = 0;
    currentBlock = 0;
    envelope.phase = kPhaseOff;
    // The step counter keeps running across resets.
    envelope.stepper.set(0, 0, 127);
    envelope.stepper.level = 0;
    volumeLeft.clearDecoded();
    volumeRight.clearDecoded();
    outputSample = 0;
}

} // namespace quorvel
