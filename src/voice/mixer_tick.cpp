// Mixer::tick: wall-clock milliseconds become CPU cycles for the private
// thread and timer clocks.
#include "core/chip_constants.h"
#include "voice/mixer.h"

namespace quorvel {

void Mixer::tick() {
    if (!running) return;
    const uint32_t now = time_.milliseconds();
    elapsedMs += now - lastTime;
    lastTime = now;
    // From the whole elapsed time, so the 0.8 cycle per ms is carried.
    const uint32_t target = static_cast<uint32_t>(static_cast<uint64_t>(elapsedMs) * kCpuCyclesPerSecond / 1000);
    advance(static_cast<int32_t>(target - deliveredCycles), 0);
    deliveredCycles = target;
    // Settle whole seconds so both stay small while their ratio stays exact.
    if (deliveredCycles > kCpuCyclesPerSecond) {
        deliveredCycles -= kCpuCyclesPerSecond;
        elapsedMs -= 1000;
    }
}

} // namespace quorvel
