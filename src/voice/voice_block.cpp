#include "voice/voice_block.h"

#include <algorithm>

#include "core/chip_context.h"
#include "core/sample_math.h"
#include "voice/load_block.h"
#include "voice/quiet_run.h"
#include "voice/voice.h"
#include "voice/voice_step.h"

namespace quorvel {

namespace {

constexpr int32_t kNever = 0x7FFFFFFF;

// Frames whose step leaves the position inside the current block.
int32_t framesInBlock(const Voice& v, int32_t p) {
    return p > 0 ? (Voice::kBlockEnd - v.position + p - 1) / p - 1 : kNever;
}

void mix(const Voice& v, const VoiceBlockIo& io, int32_t t, int32_t l, int32_t r) {
    io.dryL[t] = wrapAdd(io.dryL[t], l);
    io.dryR[t] = wrapAdd(io.dryR[t], r);
    if (v.reverb) {
        io.sendL[t] = wrapAdd(io.sendL[t], l);
        io.sendR[t] = wrapAdd(io.sendR[t], r);
    }
}

void exactStep(Voice& v, ChipContext& ctx, const VoiceBlockIo& io, int32_t t) {
    const int32_t p = effectiveStep(v, io.previous[t]);
    if (stepVoice(v, ctx, p, io.noise[t], [&](Voice& voice) { loadBlock(voice, ctx, false); })) {
        mix(v, io, t, mulShift(v.volumeLeft.currentVolume, v.outputSample, 14),
            mulShift(v.volumeRight.currentVolume, v.outputSample, 14));
    }
    io.output[t] = v.outputSample;
}

// m frames at step p in which only the position moves.
void runQuiet(Voice& v, ChipContext& ctx, const VoiceBlockIo& io, int32_t t, int32_t m, int32_t p) {
    const QuietRun run{v.block.slots, v.position, p, v.envelope.stepper.level, v.volumeLeft.quietVolume(),
                       v.volumeRight.quietVolume(), v.noise ? io.noise + t : nullptr};
    const RunSums sums{io.dryL + t, io.dryR + t, v.reverb ? io.sendL + t : nullptr, v.reverb ? io.sendR + t : nullptr};
    v.outputSample = mixQuietRun(run, m, io.output + t, sums);
    v.position += m * p;
    v.envelope.stepper.skipQuiet(m);
    v.volumeLeft.skipQuiet(m);
    v.volumeRight.skipQuiet(m);
    // The hits themselves reach nobody (blockHorizon), only the mark stays.
    if (v.currentBlock == ctx.irqAddress) v.irqMark = 1;
}

// The rest of the block for a voice that is silent: it stays silent, since
// only a register write can wake it.
void runSilent(Voice& v, ChipContext& ctx, const VoiceBlockIo& io, int32_t t) {
    const int32_t from = t;
    if (v.pitchModulation && v.previous) {
        for (; t < io.frames; ++t) exactStep(v, ctx, io, t);
        return;
    }
    const int32_t p = effectiveStep(v, 0);
    while (t < io.frames) {
        const int32_t q = std::min(framesInBlock(v, p), io.frames - t);
        if (q > 0) {
            // Each step clears the mark and sets it again where the block is
            // the IRQ address.
            v.position += q * p;
            v.irqMark = v.currentBlock == ctx.irqAddress ? 1 : 0;
            t += q;
        } else {
            exactStep(v, ctx, io, t++);
        }
    }
    std::fill(io.output + from, io.output + io.frames, v.outputSample);
}

} // namespace

void runVoiceBlock(Voice& v, ChipContext& ctx, const VoiceBlockIo& io) {
    const bool modulated = v.pitchModulation && v.previous;
    int32_t t = 0;
    while (t < io.frames) {
        if (!isActive(v)) {
            runSilent(v, ctx, io, t);
            return;
        }
        if (!modulated) {
            const int32_t p = effectiveStep(v, 0);
            const int32_t m = std::min({io.frames - t, framesInBlock(v, p), v.envelope.quietSteps(),
                                        v.volumeLeft.quietSteps(), v.volumeRight.quietSteps()});
            if (m > 0) {
                runQuiet(v, ctx, io, t, m, p);
                t += m;
                continue;
            }
        }
        exactStep(v, ctx, io, t++);
    }
}

} // namespace quorvel
