// Frames mixed in blocks: the noise for the block, then each voice through
// the whole block in turn (its state stays in one place, and voice n reads
// voice n - 1's outputs from the array the latter left), then the rest of
// each frame in order. blockHorizon decides where that gives the bytes of
// frame-by-frame mixing; elsewhere frames go one by one.
#include <algorithm>

#include "core/sample_math.h"
#include "core/spu.h"
#include "voice/block_plan.h"
#include "voice/mix_frame.h"
#include "voice/noise.h"
#include "voice/voice_block.h"

namespace quorvel {

namespace {

constexpr int32_t kBlockFrames = 256;

struct Block {
    int32_t frames = 0;
    int32_t noise[kBlockFrames];
    int32_t dryL[kBlockFrames];
    int32_t dryR[kBlockFrames];
    int32_t sendL[kBlockFrames];
    int32_t sendR[kBlockFrames];
    int32_t outputs[2][kBlockFrames];   // the voice running now and the one before it
    int32_t captured[2][kBlockFrames];  // voices 1 and 3, for the capture buffers
};

void mixBlock(SPU& spu, Block& b, Frame* dest) {
    ChipContext& ctx = spu.ctx;
    const int32_t n = b.frames;
    for (int32_t t = 0; t < n; ++t) {
        clockNoise(ctx.noise);
        b.noise[t] = noiseValue(ctx.noise);
    }
    std::fill_n(b.dryL, n, 0);
    std::fill_n(b.dryR, n, 0);
    std::fill_n(b.sendL, n, 0);
    std::fill_n(b.sendR, n, 0);
    std::fill_n(b.outputs[1], n, 0);   // voice 0 has no previous voice
    for (int v = 0; v < SPU::kVoices; ++v) {
        int32_t* out = b.outputs[v & 1];
        runVoiceBlock(spu.voices[v], ctx,
                      {n, b.noise, b.outputs[(v & 1) ^ 1], out, b.dryL, b.dryR, b.sendL, b.sendR});
        if (v == 1 || v == 3) std::copy_n(out, n, b.captured[v >> 1]);
    }
    // Only hits nobody receives were counted.
    ctx.voiceIrqHits = 0;
    for (int32_t t = 0; t < n; ++t) {
        finishFrame(spu, {b.dryL[t], b.dryR[t], b.sendL[t], b.sendR[t]}, b.captured[0][t], b.captured[1][t], dest[t]);
    }
}

} // namespace

int32_t mixFrames(SPU& spu, const IrqDelivery& irq, Frame* dest, int32_t count) {
    Block block;
    int32_t done = 0;
    while (done < count) {
        block.frames = blockHorizon(spu, irq, std::min(count - done, kBlockFrames));
        if (block.frames == 0) {
            if (mixFrame(spu, irq, dest[done++])) return done;
            continue;
        }
        mixBlock(spu, block, dest + done);
        done += block.frames;
    }
    return done;
}

} // namespace quorvel
