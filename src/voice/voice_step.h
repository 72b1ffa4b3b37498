#pragma once
#include <cstdint>

#include "core/chip_context.h"
#include "voice/block_loop.h"
#include "voice/load_block.h"
#include "voice/voice.h"

// One voice's step, exactly as the chip runs it, with what it takes from
// outside the voice handed in: the frame-by-frame Mixer reads them from the
// previous voice and the noise generator, the block mixer from its arrays.
namespace quorvel {

// The step taken in this sample: pitch, bent by the previous voice's output
// when modulated, capped at just under four source samples. 64-bit so that
// an output scaled by an envelope level written above 0x7FFF cannot overflow
// the product.
inline int32_t effectiveStep(const Voice& v, int32_t previousOutput) {
    int64_t p = v.pitch;
    if (v.pitchModulation && v.previous) {
        const int64_t x = static_cast<int64_t>(previousOutput) * static_cast<int16_t>(v.pitch & 0xFFFF);
        p += (x - (x >> 8)) >> 15;
    }
    if (p > Voice::kMaxStep) p = Voice::kMaxStep;
    // Only an envelope level written above 0x7FFF can bend the step below 0;
    // a negative step would walk the position out of the decoded buffer.
    if (p < 0) p = 0;
    return static_cast<int32_t>(p);
}

inline void irqTest(Voice& v, ChipContext& ctx) {
    if (v.currentBlock == ctx.irqAddress) {
        v.irqMark = 1;
        ++ctx.voiceIrqHits;
    }
}

// The position has reached the end of the block. An active voice decodes
// the block it enters (load), a silent one only follows the flags.
template <typename Load>
inline void changeBlock(Voice& v, ChipContext& ctx, bool decode, Load load) {
    // The second 8-byte half of the block being left.
    if (v.currentBlock + 1 == ctx.irqAddress) {
        v.irqMark = 1;
        ++ctx.voiceIrqHits;
    }
    applyLeavingBlockRule(v, blockFlags(ctx.soundRam, v.currentBlock), ctx);
    v.currentBlock &= 0xFFFF;   // past the last block of RAM comes block 0
    applyEnteringBlockRule(v, blockFlags(ctx.soundRam, v.currentBlock));
    if (decode) load(v);
}

inline bool isActive(const Voice& v) { return v.envelope.stepper.level != 0 || v.envelope.phase == kPhaseAttack; }

// One output sample of playback with step p; true when the voice was active
// (judged before the step), and only then does its output join the mix.
template <typename Load>
[[gnu::always_inline]] inline bool stepVoice(Voice& v, ChipContext& ctx, int32_t p, int32_t noiseSample, Load load) {
    if (!isActive(v)) {
        // A silent voice still walks through RAM and can meet the IRQ address.
        v.irqMark = 0;
        v.position += p;
        if (v.position >= Voice::kBlockEnd) {
            changeBlock(v, ctx, false, load);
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
        changeBlock(v, ctx, true, load);
        v.position -= Voice::kBlockEnd;
    }
    if (v.noise) sample = noiseSample;
    irqTest(v, ctx);

    v.volumeLeft.step();
    v.volumeRight.step();
    v.envelope.step();
    v.outputSample = static_cast<int32_t>((static_cast<int64_t>(sample) * v.envelope.stepper.level) >> 15);
    return true;
}

} // namespace quorvel
