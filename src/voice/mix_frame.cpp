// The per-sample work of the whole chip, shared by the device path and render.
#include "voice/mix_frame.h"

#include <cstdio>

#include "core/applied_settings.h"
#include "core/chip_constants.h"
#include "core/sample_math.h"
#include "core/spu.h"
#include "voice/noise.h"

namespace quorvel {

namespace {


// A capture store meets the IRQ address like any other RAM access; it does
// not touch the decode cache, so a voice playing the capture area keeps its
// decoded block.
void captureStore(SPU& spu, uint32_t byteAddress, int32_t value) {
    spu.soundRam[byteAddress] = static_cast<uint8_t>(value);
    spu.soundRam[byteAddress + 1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
    if (spu.irqHitTest(static_cast<int32_t>(byteAddress)) && spu.irqHits != 0) {
        std::printf("SPU IRQ: %04x (%08x)\n", static_cast<unsigned>(spu.ctx.irqAddress), byteAddress);
    }
}

// (dry + return) × main volume can exceed 32 bits with five loud voices, so
// the product is taken in 64 bits before the shift and the clamp.
inline int16_t finalSample(int32_t dry, int32_t reverbReturn, int32_t mainVolume) {
    const int64_t sum = static_cast<int64_t>(wrapAdd(dry, reverbReturn));
    return static_cast<int16_t>(clamp16((sum * mainVolume) >> 14));
}

} // namespace

void finishFrame(SPU& spu, VoiceSums sums, int32_t voice1Output, int32_t voice3Output, Frame& dest) {
    OutputStage& out = spu.output;

    int16_t cdLeft = 0;
    int16_t cdRight = 0;
    if (spu.stream.readFrame(cdLeft, cdRight)) {
        const int32_t l = mulShift(spu.stream.cdVolumeLeft, cdLeft, 15);
        const int32_t r = mulShift(spu.stream.cdVolumeRight, cdRight, 15);
        sums.dryL = wrapAdd(sums.dryL, l);
        sums.dryR = wrapAdd(sums.dryR, r);
        if (spu.stream.cdReverb) {
            sums.sendL = wrapAdd(sums.sendL, l);
            sums.sendR = wrapAdd(sums.sendR, r);
        }
    }

    const uint32_t c = static_cast<uint32_t>(spu.captureOffset);
    captureStore(spu, kCaptureCdLeft + c, cdLeft);
    captureStore(spu, kCaptureCdRight + c, cdRight);
    captureStore(spu, kCaptureVoice1 + c, voice1Output);
    captureStore(spu, kCaptureVoice3 + c, voice3Output);
    spu.captureOffset = static_cast<int32_t>((c + 2) & 0x3FF);

    const int32_t reverbType = spu.ctx.applied->reverbType;
    const ReverbOutput wet = out.reverb.process(sums.sendL, sums.sendR, reverbType);

    out.mainVolumeLeft.step();
    out.mainVolumeRight.step();

    // The return's product keeps the chip's 32-bit wrap; only the final
    // product is widened.
    const int32_t returnL = mulShift(out.reverbVolumeL, wet.left, 15);
    const int32_t returnR = mulShift(out.reverbVolumeR, wet.right, 15);
    dest.left = finalSample(sums.dryL, returnL, out.mainVolumeLeft.currentVolume);
    dest.right = finalSample(sums.dryR, returnR, out.mainVolumeRight.currentVolume);

    spu.sampleCounter = wrapAdd(spu.sampleCounter, 1);
}

namespace {

bool deliverInterrupts(SPU& spu, const IrqDelivery& irq) {
    ChipContext& ctx = spu.ctx;
    int32_t hits = spu.irqHits;
    if (spu.irqFlag == 0 && spu.irqEnable) hits += ctx.voiceIrqHits;
    if (hits != 0) spu.irqFlag = 1;
    ctx.voiceIrqHits = 0;
    spu.irqHits = 0;
    irq.pending += hits;
    if (irq.pending > 0 && irq.callback) {
        // Settled before the call: a callback that answers from inside it
        // (the lock is re-entrant) clears waitingForCpu after it was set.
        irq.pending = 0;
        const bool wait = ctx.applied->waitForCpu != 0;
        if (wait) irq.waitingForCpu = true;
        irq.callback();
        return wait;
    }
    return false;
}

} // namespace

bool mixFrame(SPU& spu, const IrqDelivery& irq, Frame& dest) {
    clockNoise(spu.ctx.noise);
    // The frame's sums live in locals until the final mix.
    const VoiceSums sums = stepVoices(spu.voices, SPU::kVoices, spu.ctx);
    finishFrame(spu, sums, spu.voices[1].outputSample, spu.voices[3].outputSample, dest);
    return deliverInterrupts(spu, irq);
}

} // namespace quorvel
