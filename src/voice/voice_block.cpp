#include "voice/voice_block.h"

#include <algorithm>
#include <cstring>

#include "core/chip_context.h"
#include "core/sample_math.h"
#include "voice/block_loop.h"
#include "voice/load_block.h"
#include "voice/quiet_run.h"
#include "voice/block_ends.h"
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

// m frames at step p in which only the position moves; the mark is the
// caller's.
void runQuiet(Voice& v, const VoiceBlockIo& io, int32_t t, int32_t m, int32_t p) {
    const QuietRun run{v.block.slots, false, v.position, p, v.envelope.stepper.level, v.volumeLeft.quietVolume(),
                       v.volumeRight.quietVolume(), v.noise ? io.noise + t : nullptr};
    const RunSums sums{io.dryL + t, io.dryR + t, v.reverb ? io.sendL + t : nullptr, v.reverb ? io.sendR + t : nullptr};
    v.outputSample = mixQuietRun(run, m, io.output + t, sums);
    v.position += m * p;
    v.envelope.stepper.skipQuiet(m);
    v.volumeLeft.skipQuiet(m);
    v.volumeRight.skipQuiet(m);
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
    if (io.outputRead) std::fill(io.output + from, io.output + io.frames, v.outputSample);
}

// Steps with the envelope and both volumes quiet, as far as known: the
// smallest of their quiet steps, counted down as frames go by.
class QuietBudget {
public:
    explicit QuietBudget(const Voice& v) { measure(v); }
    void measure(const Voice& v) {
        left_ = std::min({v.envelope.quietSteps(), v.volumeLeft.quietSteps(), v.volumeRight.quietSteps()});
    }
    int32_t left() const { return left_; }
    void spend(int32_t steps) {
        if (left_ != EnvelopeStep::kQuietForever) left_ -= steps;
    }

private:
    int32_t left_;
};

// The rest of the block, from frame t, for a voice whose envelope and
// volumes stay quiet to its end: the blocks it will enter are entered first
// (flags, marks and decoding as the frames would do them), their samples laid
// end to end, and then every frame goes through the kernel at once. The
// frames done: all of them, or those before the frame that leaves a block
// that silences the voice.
int32_t runLine(Voice& v, ChipContext& ctx, const VoiceBlockIo& io, int32_t t, int32_t p) {
    // At the largest step 256 frames enter at most 37 blocks.
    constexpr int32_t kMaxEntered = 37;
    alignas(32) int32_t line[28 * (kMaxEntered + 1) + 1 + QuietRun::kLinePadding];
    std::memcpy(line, v.block.slots, DecodedBlock::kSlots * sizeof(int32_t));
    const auto load = [&](Voice& voice) { loadBlock(voice, ctx, false); };
    const int32_t frames = io.frames - t;
    const int32_t start = v.position;
    int32_t limit = frames;
    int32_t entered = 0;
    int32_t settled = 0;   // frames whose block is followed up to here
    if (p > 0) {
        for (BlockEnds ends(start, p);; ends.next()) {
            const int32_t frame = ends.frame();
            if (frame >= frames) break;
            const uint8_t leaving = blockFlags(ctx.soundRam, v.currentBlock);
            if ((leaving & kFlagEnd) && !(leaving & kFlagRepeat)) {
                limit = frame;
                break;
            }
            if (frame > settled && v.currentBlock == ctx.irqAddress) v.irqMark = 1;
            changeBlock(v, ctx, true, load);
            irqTest(v, ctx);
            ++entered;
            std::memcpy(line + 28 * entered + 1, v.block.slots + 1, (DecodedBlock::kSlots - 1) * sizeof(int32_t));
            settled = frame + 1;
        }
    }
    if (limit > settled && v.currentBlock == ctx.irqAddress) v.irqMark = 1;
    if (limit == 0) return 0;

    const QuietRun run{line, true, start, p, v.envelope.stepper.level, v.volumeLeft.quietVolume(),
                       v.volumeRight.quietVolume(), v.noise ? io.noise + t : nullptr};
    const RunSums sums{io.dryL + t, io.dryR + t, v.reverb ? io.sendL + t : nullptr, v.reverb ? io.sendR + t : nullptr};
    v.outputSample = mixQuietRun(run, limit, io.output + t, sums);
    v.position = start + limit * p - entered * Voice::kBlockEnd;
    v.envelope.stepper.skipQuiet(limit);
    v.volumeLeft.skipQuiet(limit);
    v.volumeRight.skipQuiet(limit);
    return limit;
}

// An active voice whose step does not depend on the previous voice: quiet
// stretches go through the kernel, the frame that leaves the block with them
// unless that block silences the voice; any other frame goes exactly.
void runSteady(Voice& v, ChipContext& ctx, const VoiceBlockIo& io, int32_t t) {
    const int32_t p = effectiveStep(v, 0);
    const auto load = [&](Voice& voice) { loadBlock(voice, ctx, false); };
    QuietBudget quiet(v);
    while (t < io.frames) {
        if (!isActive(v)) {
            runSilent(v, ctx, io, t);
            return;
        }
        if (quiet.left() >= io.frames - t) {
            const int32_t done = runLine(v, ctx, io, t, p);
            quiet.spend(done);
            t += done;
            if (t == io.frames) return;
            // The frame that leaves a block silencing the voice.
            exactStep(v, ctx, io, t++);
            quiet.measure(v);
            continue;
        }
        const int32_t inBlock = framesInBlock(v, p);
        const int32_t m = std::min({inBlock, quiet.left(), io.frames - t});
        const uint8_t leaving = blockFlags(ctx.soundRam, v.currentBlock);
        const bool silences = (leaving & kFlagEnd) && !(leaving & kFlagRepeat);
        if (m == inBlock && m < quiet.left() && m < io.frames - t && !silences) {
            // The block's last frames and the one whose step leaves it: the
            // samples all come from this block.
            runQuiet(v, io, t, m + 1, p);
            if (m > 0 && v.currentBlock == ctx.irqAddress) v.irqMark = 1;
            changeBlock(v, ctx, true, load);
            v.position -= Voice::kBlockEnd;
            irqTest(v, ctx);
            quiet.spend(m + 1);
            t += m + 1;
        } else if (m > 0) {
            runQuiet(v, io, t, m, p);
            if (v.currentBlock == ctx.irqAddress) v.irqMark = 1;
            quiet.spend(m);
            t += m;
        } else {
            exactStep(v, ctx, io, t++);
            quiet.measure(v);
        }
    }
}

} // namespace

void runVoiceBlock(Voice& v, ChipContext& ctx, const VoiceBlockIo& io) {
    if (!isActive(v)) {
        runSilent(v, ctx, io, 0);
    } else if (!(v.pitchModulation && v.previous)) {
        runSteady(v, ctx, io, 0);
    } else {
        for (int32_t t = 0; t < io.frames; ++t) {
            if (!isActive(v)) {
                runSilent(v, ctx, io, t);
                return;
            }
            exactStep(v, ctx, io, t);
        }
    }
}

} // namespace quorvel
