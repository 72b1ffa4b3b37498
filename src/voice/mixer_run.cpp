// Mixer::start and Mixer::stop: the device's play buffer and the Mixer's
// time accounting begin and end together.
#include "voice/mixer.h"

namespace quorvel {

bool Mixer::start() {
    cycleAccumulator = 0;
    running = true;
    const bool started = device ? device->start() : false;
    writeCursor = device ? static_cast<int32_t>(device->bufferFrames / 2) : 0;
    pacingTrim.reset();
    lastTime = time_.milliseconds();
    elapsedMs = 0;
    deliveredCycles = 0;
    return started;
}

bool Mixer::stop() {
    running = false;
    return device ? device->stop() : false;
}

} // namespace quorvel
