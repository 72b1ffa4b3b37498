// The three ways AsyncMode keeps the write cursor about half a buffer ahead
// of the play position when the host drives the clock.
#include <cstring>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "voice/mixer.h"

namespace quorvel {

void Mixer::writeSilence(int32_t frames) {
    Frame* region = device->lockRegion(static_cast<uint32_t>(writeCursor), static_cast<uint32_t>(frames));
    std::memset(region, 0, static_cast<size_t>(frames) * sizeof(Frame));
    device->commitRegion();
    device->signal();
}

int32_t Mixer::paceWriteCursor(int32_t bufferFrames) {
    int32_t room = static_cast<int32_t>(device->playPosition()) - writeCursor;
    if (room < 0) room += bufferFrames;
    const int32_t half = bufferFrames / 2;
    const int32_t quarter = bufferFrames / 4;
    // Positive: less than half a buffer queued; negative: more.
    const int32_t diff = room - half;

    using namespace async_mode;
    switch (applied_.asyncMode) {
    case kSimple:
        if (diff < -quarter || diff > quarter) {
            // Skipped frames keep their old contents.
            writeCursor += diff;
            room -= diff;
        }
        samplesPerCycle = kDefaultSamplesPerCycle;
        break;
    case kWait:
        if (diff > quarter) {
            writeSilence(diff);
            writeCursor += diff;
            room -= diff;
        } else if (diff < 0) {
            // Sleeps with the global lock held: the host waits with us.
            const int32_t ms = static_cast<int32_t>((-static_cast<int64_t>(diff) * 1000) / kOutputRate);
            const ThreadPriority noted = time_.currentThreadPriority();
            if (ms != 0) {
                time_.setCurrentThreadPriority(ThreadPriority::TimeCritical);
                time_.sleep(static_cast<uint32_t>(ms));
            }
            time_.setCurrentThreadPriority(noted);
            room += static_cast<int32_t>(static_cast<int64_t>(ms) * kOutputRate / 1000);
        }
        samplesPerCycle = kDefaultSamplesPerCycle;
        break;
    case kSmooth: {
        if (diff < -quarter) {
            const int32_t e = diff + quarter;
            writeCursor += e;
            room -= e;
        } else if (diff > quarter) {
            const int32_t e = diff - quarter;
            writeSilence(e);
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
        break;
    }
    default:
        samplesPerCycle = kDefaultSamplesPerCycle;
        break;
    }
    return room;
}

} // namespace quorvel
