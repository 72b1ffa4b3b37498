#include "core/chip_context.h"
#include "core/sample_math.h"
#include "voice/block_loop.h"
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

// The step itself, inlined into both callers: stepVoices runs it 24 times
// per output sample.
[[gnu::always_inline]] inline bool stepVoice(Voice& v, ChipContext& ctx) {
    const int32_t p = effectiveStep(v);
    const bool active = v.envelope.stepper.level != 0 || v.envelope.phase == kPhaseAttack;

    if (!active) {
        // A silent voice still walks through RAM and can meet the IRQ address.
        v.irqMark = 0;
        v.position += p;
        if (v.position >= Voice::kBlockEnd) {
            changeBlock(v, ctx, false);
            v.position -= Voice::kBlockEnd;
        }
        irqTest(v, ctx);
        return false;
    }

    const int32_t i = v.position >> 12;
    const int32_t f = v.position & 0xFFF;
    const int32_t a = v.block.slots[i];
    const int32_t b = v.block.slots[i + 1];
    int32_t sample = a + (((b - a) * f) >> 12);

    v.position += p;
    if (v.position >= Voice::kBlockEnd) {
        changeBlock(v, ctx, true);
        v.position -= Voice::kBlockEnd;
    }
    if (v.noise) sample = noiseValue(ctx.noise);
    irqTest(v, ctx);

    v.volumeLeft.step();
    v.volumeRight.step();
    v.envelope.step();
    v.outputSample = static_cast<int32_t>((static_cast<int64_t>(sample) * v.envelope.stepper.level) >> 15);
    return true;
}

} // namespace

bool Voice::step(ChipContext& ctx) { return stepVoice(*this, ctx); }

VoiceSums stepVoices(Voice* voices, int count, ChipContext& ctx) {
    // Locals: the steps cannot alias them, so they stay in registers.
    int32_t dryL = 0;
    int32_t dryR = 0;
    int32_t sendL = 0;
    int32_t sendR = 0;
    for (int n = 0; n < count; ++n) {
        Voice& v = voices[n];
        if (!stepVoice(v, ctx)) continue;
        const int32_t l = mulShift(v.volumeLeft.currentVolume, v.outputSample, 14);
        const int32_t r = mulShift(v.volumeRight.currentVolume, v.outputSample, 14);
        dryL = wrapAdd(dryL, l);
        dryR = wrapAdd(dryR, r);
        if (v.reverb) {
            sendL = wrapAdd(sendL, l);
            sendR = wrapAdd(sendR, r);
        }
    }
    return {dryL, dryR, sendL, sendR};
}

} // namespace quorvel
