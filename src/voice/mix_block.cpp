// Frames mixed in blocks: the noise for the block, then each voice through
// the whole block in turn (its state stays in one place, and voice n reads
// voice n - 1's outputs from the array the latter left), then the rest of
// each frame in order. blockHorizon decides where that gives the bytes of
// frame-by-frame mixing; elsewhere frames go one by one.
#include <algorithm>

#include "core/applied_settings.h"
#include "core/chip_constants.h"
#include "core/sample_math.h"
#include "core/setting_values.h"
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
    int32_t wetL[kBlockFrames];         // the reverb's return
    int32_t wetR[kBlockFrames];
    int16_t cdLeft[kBlockFrames];       // CD audio, for the capture buffers
    int16_t cdRight[kBlockFrames];
};


// A capture buffer's 16-bit stores for the block, from offset c on, wrapping
// at its 1 KiB.
template <typename Value>
void storeCaptures(uint8_t* buffer, uint32_t c, const Value* values, int32_t frames) {
    for (int32_t t = 0; t < frames; ++t) {
        const auto word = static_cast<uint16_t>(values[t]);
        buffer[c] = static_cast<uint8_t>(word);
        buffer[c + 1] = static_cast<uint8_t>(word >> 8);
        c = (c + 2) & 0x3FF;
    }
}

// finishFrame for every frame of the block, each stage for the whole block
// in turn. Only the hardware reverb's work area over the capture buffers
// would see the difference: then the frames go through finishFrame whole.
// The capture stores meet no IRQ address that counts (blockHorizon).
void finishBlock(SPU& spu, Block& b, Frame* dest) {
    const int32_t n = b.frames;
    OutputStage& out = spu.output;
    const int32_t reverbType = spu.ctx.applied->reverbType;
    if (reverbType == reverb_type::kHardware && out.reverb.workAreaBase * 2 < static_cast<int32_t>(kCaptureBytes)) {
        for (int32_t t = 0; t < n; ++t) {
            finishFrame(spu, {b.dryL[t], b.dryR[t], b.sendL[t], b.sendR[t]}, b.captured[0][t], b.captured[1][t],
                        dest[t]);
        }
        return;
    }

    StreamBuffer& stream = spu.stream;
    int16_t* cdLeft = b.cdLeft;
    int16_t* cdRight = b.cdRight;
    if (stream.readIndex() == stream.writeIndex()) {
        std::fill_n(cdLeft, n, int16_t{0});
        std::fill_n(cdRight, n, int16_t{0});
    } else {
        for (int32_t t = 0; t < n; ++t) {
            if (!stream.readFrame(cdLeft[t], cdRight[t])) continue;
            const int32_t l = mulShift(stream.cdVolumeLeft, cdLeft[t], 15);
            const int32_t r = mulShift(stream.cdVolumeRight, cdRight[t], 15);
            b.dryL[t] = wrapAdd(b.dryL[t], l);
            b.dryR[t] = wrapAdd(b.dryR[t], r);
            if (stream.cdReverb) {
                b.sendL[t] = wrapAdd(b.sendL[t], l);
                b.sendR[t] = wrapAdd(b.sendR[t], r);
            }
        }
    }

    const uint32_t c = static_cast<uint32_t>(spu.captureOffset);
    storeCaptures(spu.soundRam + kCaptureCdLeft, c, cdLeft, n);
    storeCaptures(spu.soundRam + kCaptureCdRight, c, cdRight, n);
    storeCaptures(spu.soundRam + kCaptureVoice1, c, b.captured[0], n);
    storeCaptures(spu.soundRam + kCaptureVoice3, c, b.captured[1], n);
    spu.captureOffset = static_cast<int32_t>((c + 2 * static_cast<uint32_t>(n)) & 0x3FF);

    out.reverb.processBlock(b.sendL, b.sendR, b.wetL, b.wetR, n, reverbType);

    // The return's product keeps the chip's 32-bit wrap; only the final
    // product is widened. Fixed main volumes hold for the whole block.
    SweepVolume& mainL = out.mainVolumeLeft;
    SweepVolume& mainR = out.mainVolumeRight;
    const bool fixed = !mainL.sweepMode && !mainR.sweepMode;
    if (fixed) {
        mainL.step();
        mainR.step();
    }
    for (int32_t t = 0; t < n; ++t) {
        if (!fixed) {
            mainL.step();
            mainR.step();
        }
        const int64_t left = wrapAdd(b.dryL[t], mulShift(out.reverbVolumeL, b.wetL[t], 15));
        const int64_t right = wrapAdd(b.dryR[t], mulShift(out.reverbVolumeR, b.wetR[t], 15));
        dest[t].left = static_cast<int16_t>(clamp16((left * mainL.currentVolume) >> 14));
        dest[t].right = static_cast<int16_t>(clamp16((right * mainR.currentVolume) >> 14));
    }
    spu.sampleCounter = wrapAdd(spu.sampleCounter, n);
}

void mixBlock(SPU& spu, Block& b, Frame* dest) {
    ChipContext& ctx = spu.ctx;
    const int32_t n = b.frames;
    bool noise = false;
    for (const Voice& v : spu.voices) noise |= v.noise != 0;
    clockNoiseBlock(ctx.noise, n, noise ? b.noise : nullptr);
    std::fill_n(b.dryL, n, 0);
    std::fill_n(b.dryR, n, 0);
    std::fill_n(b.sendL, n, 0);
    std::fill_n(b.sendR, n, 0);
    std::fill_n(b.outputs[1], n, 0);   // voice 0 has no previous voice
    for (int v = 0; v < SPU::kVoices; ++v) {
        int32_t* out = b.outputs[v & 1];
        // The capture buffers record voices 1 and 3; a modulated voice reads
        // the one before it.
        const bool read = v == 1 || v == 3 || (v + 1 < SPU::kVoices && spu.voices[v + 1].pitchModulation);
        runVoiceBlock(spu.voices[v], ctx,
                      {n, b.noise, b.outputs[(v & 1) ^ 1], out, read, b.dryL, b.dryR, b.sendL, b.sendR});
        if (v == 1 || v == 3) std::copy_n(out, n, b.captured[v >> 1]);
    }
    // Only hits nobody receives were counted.
    ctx.voiceIrqHits = 0;
    finishBlock(spu, b, dest);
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
