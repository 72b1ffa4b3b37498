/*
 * Runs the voices one output sample at a time, taking the noise value and the previous voice's
 * output live from the chip. The step itself is the shared stepVoice, and only voices it reports
 * as active are scaled and summed.
 */
#include "core/chip_context.h"
#include "core/sample_math.h"
#include "voice/load_block.h"
#include "voice/noise.h"
#include "voice/voice.h"
#include "voice/voice_step.h"

namespace quorvel {

namespace {

[[gnu::always_inline]] inline bool stepInFrame(Voice& v, ChipContext& ctx) {
    // A previous voice that comes earlier in the loop has already stepped, so this reads its
    // output for the same sample.
    const int32_t p = effectiveStep(v, v.previous ? v.previous->outputSample : 0);
    return stepVoice(v, ctx, p, noiseValue(ctx.noise), [&](Voice& voice) { loadBlock(voice, ctx, false); });
}

} // namespace

bool Voice::step(ChipContext& ctx) { return stepInFrame(*this, ctx); }

VoiceSums stepVoices(Voice* voices, int count, ChipContext& ctx) {
    // Locals: the steps cannot alias them, so they stay in registers.
    int32_t dryL = 0;
    int32_t dryR = 0;
    int32_t sendL = 0;
    int32_t sendR = 0;
    for (int n = 0; n < count; ++n) {
        Voice& v = voices[n];
        if (!stepInFrame(v, ctx)) continue;
        // The step has already advanced both sweeps, so these are this sample's volumes: an output
        // of 1000 at volume 8192 gives 500.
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
