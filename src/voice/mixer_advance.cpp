// Mixer::advance: cycles become samples, staged or written into the device's
// play buffer about half a buffer ahead of the play position.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/sample_math.h"
#include "voice/mix_frame.h"
#include "voice/mixer.h"

namespace quorvel {

namespace {

// A device with a buffer of at most 1024 frames is touched every quarter
// buffer; larger ones every 256 frames.
int32_t chunkFrames(int32_t bufferFrames) {
    return (bufferFrames & ~3) <= 1024 ? bufferFrames / 4 : 256;
}

} // namespace

Mixer::Mixer(SPU& spu, const AppliedSettings& applied, TimeServices& time, SoundDeviceFactory& devices)
    : Mixer(applied, time, devices) {
    spu_ = &spu;
}

int32_t Mixer::mixFrames(Frame* dest, int32_t count) {
    if (!spu_) return 0;
    mixing_ = true;
    const int32_t mixed = quorvel::mixFrames(*spu_, IrqDelivery{irqCallback, pendingIrq, waitingForCpu}, dest, count);
    mixing_ = false;
    return mixed;
}

void Mixer::takeCycles(int32_t frames) {
    cycleAccumulator = wrapAdd(cycleAccumulator, -truncToInt32(frames / samplesPerCycle));
}

void Mixer::advance(int32_t cycles, int32_t samples) {
    if (!running || !device) return;
    cycleAccumulator = wrapAdd(cycleAccumulator, cycles);
    // From inside the interrupt callback: a second mix would reuse the
    // staging buffer and the locked region of the first, and an interrupt it
    // raised would call back again without end. The cycles wait instead.
    if (mixing_) return;
    const int32_t bufferFrames = static_cast<int32_t>(device->bufferFrames);

    int32_t n = samples;
    if (cycles != 0) {
        n = truncToInt32(cycleAccumulator * samplesPerCycle);
        if (applied_.waitForCpu && waitingForCpu) {
            std::printf("SPU::WaitCPUAction %ld samples\n", static_cast<long>(n));
            // Half a buffer stays held back until the host touches the chip.
            if (n <= bufferFrames / 2) return;
            n -= bufferFrames / 2;
        }
    }
    if (n < 1) return;

    if (static_cast<int64_t>(pendingFrames) + n < chunkFrames(bufferFrames)) {
        const int32_t m = mixFrames(staging + pendingFrames, n);
        pendingFrames += m;
        takeCycles(m);
        return;
    }

    int32_t room = paceWriteCursor(bufferFrames);
    if (writeCursor < 0) {
        writeCursor += bufferFrames;
    } else if (writeCursor >= bufferFrames) {
        writeCursor -= bufferFrames;
    }
    int64_t want = static_cast<int64_t>(n) + pendingFrames;
    if (room > bufferFrames / 2) room = bufferFrames / 2;
    if (want > room) want = room;
    // Too little room even for what is staged: everything waits for later.
    if (want < pendingFrames) return;

    Frame* region = device->lockRegion(static_cast<uint32_t>(writeCursor), static_cast<uint32_t>(want));
    std::memcpy(region, staging, static_cast<size_t>(pendingFrames) * sizeof(Frame));
    writeCursor += pendingFrames;
    const int32_t fresh = static_cast<int32_t>(want) - pendingFrames;
    if (fresh > 0) {
        // After an early stop the rest of the region keeps what it held.
        const int32_t m = mixFrames(region + pendingFrames, fresh);
        writeCursor += m;
        takeCycles(m);
    }
    pendingFrames = 0;
    device->commitRegion();
    device->signal();
    if (writeCursor >= bufferFrames) writeCursor -= bufferFrames;
}

} // namespace quorvel
