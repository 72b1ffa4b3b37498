// The three ways AsyncMode keeps the write cursor about half a buffer ahead
// of the play position when the host drives the clock.
#include <algorithm>
#include <cstring>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "core/spu.h"
#include "voice/mixer.h"

namespace quorvel {

namespace {

// Frames over which a skipped stretch fades from the last frame to silence.
constexpr int32_t kSkipFadeFrames = 64;

} // namespace

void Mixer::writeSilence(int32_t frames) {
    Frame* region = device->lockRegion(static_cast<uint32_t>(writeCursor), static_cast<uint32_t>(frames));
    std::memset(region, 0, static_cast<size_t>(frames) * sizeof(Frame));
    device->commitRegion();
    device->signal();
}

void Mixer::silenceSkipped(int32_t frames) {
    const int32_t bufferFrames = static_cast<int32_t>(device->bufferFrames);
    // One frame before the cursor: the last frame written, still in the buffer.
    const int32_t from = writeCursor == 0 ? bufferFrames - 1 : writeCursor - 1;
    Frame* region = device->lockRegion(static_cast<uint32_t>(from), static_cast<uint32_t>(frames + 1));
    const Frame last = region[0];
    for (int32_t i = 1; i <= frames; ++i) {
        const int32_t weight = std::max(0, kSkipFadeFrames - i);
        region[i] = {static_cast<int16_t>(last.left * weight / kSkipFadeFrames),
                     static_cast<int16_t>(last.right * weight / kSkipFadeFrames)};
    }
    device->commitRegion();
    device->signal();
}

int32_t Mixer::paceWriteCursor(int32_t bufferFrames) {
    const uint32_t position = device->playPosition();
    int32_t room = static_cast<int32_t>(position) - writeCursor;
    if (room < 0) room += bufferFrames;
    const int32_t half = bufferFrames / 2;
    const int32_t quarter = bufferFrames / 4;
    // Positive: less than half a buffer queued; negative: more.
    const int32_t diff = room - half;
    pacingTrim.observe(position, writeCursor, bufferFrames, time_.milliseconds());
    // Simple and Wait act when the queue has moved too far: at first as it
    // is at this write; once its smoothed level is known, by that too, so
    // that the host's bursts and the device's callbacks do not set them off.
    const int32_t judged = pacingTrim.settled() ? pacingTrim.smoothedDiff() : diff;

    using namespace async_mode;
    switch (applied_.asyncMode) {
    case kSimple:
        if (judged < -quarter || judged > quarter) {
            // Frames skipped over that hold audio of a lap before are silenced.
            if (diff > 0) {
                if (pacingTrim.aheadHoldsOldAudio(diff, bufferFrames)) silenceSkipped(diff);
                pacingTrim.travelled(diff);
            }
            writeCursor += diff;
            room -= diff;
            pacingTrim.cursorPlaced();
        }
        pacingTrim.setMayLower(true);
        samplesPerCycle = kDefaultSamplesPerCycle * pacingTrim.trim();
        break;
    case kWait:
        if (judged > quarter && diff > 0) {
            writeSilence(diff);
            pacingTrim.travelled(diff);
            writeCursor += diff;
            room -= diff;
            pacingTrim.cursorPlaced();
        } else if (diff < 0 && (!pacingTrim.settled() || judged < -bufferFrames / 16)) {
            // Sleeps with the global lock held: the host waits with us. Once
            // the queue's level is known, only for a queue clearly over half
            // a buffer, not one over it for a burst's length: holding back a
            // host that is not too fast would slow it down, and the trim
            // would make up for it, the two driving each other.
            const int32_t ms = static_cast<int32_t>((-static_cast<int64_t>(diff) * 1000) / kOutputRate);
            const ThreadPriority noted = time_.currentThreadPriority();
            if (ms != 0) {
                time_.setCurrentThreadPriority(ThreadPriority::TimeCritical);
                time_.sleep(static_cast<uint32_t>(ms));
            }
            time_.setCurrentThreadPriority(noted);
            room += static_cast<int32_t>(static_cast<int64_t>(ms) * kOutputRate / 1000);
            pacingTrim.heldBack();
        }
        // A host too fast is held back by the sleep; only a slow one is trimmed for.
        pacingTrim.setMayLower(false);
        samplesPerCycle = kDefaultSamplesPerCycle * pacingTrim.trim();
        break;
    case kSmooth: {
        if (diff < -quarter) {
            const int32_t e = diff + quarter;
            writeCursor += e;
            room -= e;
        } else if (diff > quarter) {
            const int32_t e = diff - quarter;
            writeSilence(e);
            pacingTrim.travelled(e);
            writeCursor += e;
            room -= e;
        }
        const uint32_t now = time_.milliseconds();
        // A gap of more than 100 ms adds nothing to the integral.
        if (now - smoothTime > 100u) smoothTime = now;
        const uint32_t dt = now - smoothTime;
        smoothTime = now;
        smoothRate += dt * 0.001 * diff * 100.0;
        double rate = smoothRate + diff * 14.0;
        if (smoothRate <= 0.0 || rate <= 0.0) {
            smoothRate = kOutputRate;
            rate = kOutputRate;
        }
        samplesPerCycle = rate / kCpuCyclesPerSecond;
        pacingTrim.noteRate(samplesPerCycle / kDefaultSamplesPerCycle);
        break;
    }
    default:
        samplesPerCycle = kDefaultSamplesPerCycle;
        break;
    }
    pacingTrim.placedAt(writeCursor);
    tellStream();
    return room;
}

void Mixer::tellStream() {
    if (!spu_) return;
    // Only Mixer::tick moves these: the thread or timer clock runs the Mixer
    // on the wall clock, whatever pace the host keeps.
    const bool wallClock = elapsedMs != 0 || deliveredCycles != 0;
    // The host's own clock with the nominal rate takes one CD frame per
    // sample, as the host delivers them; a trimmed rate takes them faster or
    // slower by its trim.
    using Consumer = StreamBuffer::Consumer;
    if (wallClock) {
        spu_->stream.setConsumer(Consumer::kFreeRunning, 1.0);
    } else if (applied_.asyncMode == async_mode::kSmooth) {
        // Smooth's rate swings at every write: the ring reads at its average
        // and its slack takes the swings.
        spu_->stream.setConsumer(Consumer::kFreeRunning, 1.0 / pacingTrim.averageRate());
    } else if (samplesPerCycle == kDefaultSamplesPerCycle) {
        spu_->stream.setConsumer(Consumer::kPlain, 1.0);
    } else {
        spu_->stream.setConsumer(Consumer::kLocked, kDefaultSamplesPerCycle / samplesPerCycle);
    }
}

} // namespace quorvel
