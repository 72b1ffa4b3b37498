#include "core/chip_context.h"
#include "voice/block_flags.h"
#include "voice/load_block.h"
#include "voice/noise.h"
#include "voice/voice.h"

namespace quorvel {

namespace {

// The step taken in this sample: pitch, bent by the previous voice's output,
// capped at just under four source samples. 64-bit so that an output scaled
// by an envelope level written above 0x7FFF cannot overflow the product.
int32_t effectiveStep(const Voice& v) {
    int64_t p = v.pitch;
    if (v.pitchModulation && v.previous) {
        const int64_t x = static_cast<int64_t>(v.previous->outputSample) * static_cast<int16_t>(v.pitch & 0xFFFF);
        p += (x - (x >> 8)) >> 15;
    }
    if (p > Voice::kMaxStep) p = Voice::kMaxStep;
    // Only an envelope level written above 0x7FFF can bend the step below 0;
    // a negative step would walk the position out of the decoded buffer.
    if (p < 0) p = 0;
    return static_cast<int32_t>(p);
}

void irqTest(Voice& v, ChipContext& ctx) {
    if (v.currentBlock == ctx.irqAddress) {
        v.irqMark = 1;
        ++ctx.voiceIrqHits;
    }
}

// The position has reached the end of the block.
void changeBlock(Voice& v, ChipContext& ctx, bool decode) {
    // The second 8-byte half of the block being left.
    if (v.currentBlock + 1 == ctx.irqAddress) {
        v.irqMark = 1;
        ++ctx.voiceIrqHits;
    }
    applyLeavingBlockRule(v, blockFlags(ctx.soundRam, v.currentBlock), ctx);
    v.currentBlock &= 0xFFFF;   // past the last block of RAM comes block 0
    applyEnteringBlockRule(v, blockFlags(ctx.soundRam, v.currentBlock));
    if (decode) loadBlock(v, ctx, false);
}

} // namespace

void Voice::step(ChipContext& ctx) {
    const int32_t p = effectiveStep(*this);
    const bool active = envelope.stepper.level != 0 || envelope.phase == kPhaseAttack;

    if (!active) {
        // A silent voice still walks through RAM and can meet the IRQ address.
        irqMark = 0;
        position += p;
        if (position >= kBlockEnd) {
            changeBlock(*this, ctx, false);
            position -= kBlockEnd;
        }
        irqTest(*this, ctx);
        return;
    }

    const int32_t i = position >> 12;
    const int32_t f = position & 0xFFF;
    const int32_t a = block.active[i];
    const int32_t b = block.active[i + 1];
    int32_t sample = a + (((b - a) * f) >> 12);

    position += p;
    if (position >= kBlockEnd) {
        changeBlock(*this, ctx, true);
        position -= kBlockEnd;
    }
    if (noise) sample = noiseValue(ctx.noise);
    irqTest(*this, ctx);

    volumeLeft.step();
    volumeRight.step();
    envelope.step();
    outputSample = static_cast<int32_t>((static_cast<int64_t>(sample) * envelope.stepper.level) >> 15);
}

} // namespace quorvel
