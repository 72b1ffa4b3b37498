// Time, rendering and callback exports: the host-driven clock and pull mode.
#include <atomic>
#include <cstdio>

#include "plugin/global_lock.h"
#include "plugin/plugin_api.h"
#include "plugin/plugin_state.h"
#include "voice/frame.h"

using quorvel::GlobalLockScope;
using quorvel::PluginState;
using quorvel::pluginState;

namespace {

constexpr int32_t kHostDrivenClock = 2;      // AudioOutMethod "SPUasync"
constexpr int32_t kUpdateCycles = 68928;     // SPUupdate's fixed step

// Once the host has called SPUasync, SPUupdate never advances again, so a
// host that calls both does not run the Mixer twice.
std::atomic<bool> asyncSeen{false};
uint32_t countedCalls = 0;                   // under the global lock
void (*cddaVolume)(unsigned short, unsigned short) = nullptr;   // stored, never called

bool hostDrivesTheClock(const PluginState& state) { return state.settings.AudioOutMethod == kHostDrivenClock; }

// The log lines of the chip and the Mixer reach a piped host in bursts.
void countCall() {
    if ((++countedCalls & 0xFF) == 0) std::fflush(stdout);
}

} // namespace

QV_EXPORT void QV_PSE SPUasync(uint32_t cycles) {
    asyncSeen = true;
    PluginState& state = pluginState();
    if (!hostDrivesTheClock(state)) return;
    GlobalLockScope lock;
    state.mixer.advance(static_cast<int32_t>(cycles), 0);
    countCall();
}

QV_EXPORT void QV_PSE SPUupdate(void) {
    if (asyncSeen) return;
    PluginState& state = pluginState();
    if (!hostDrivesTheClock(state)) return;
    GlobalLockScope lock;
    state.mixer.advance(kUpdateCycles, 0);
    countCall();
}

QV_EXPORT void QV_PSE SPUrender(short* frames, int byteCount) {
    GlobalLockScope lock;
    // A 16-bit stereo buffer in host order is the frame layout.
    pluginState().mixer.render(reinterpret_cast<quorvel::Frame*>(frames), byteCount / 4);
}

QV_EXPORT void QV_PSE SPUregisterCallback(void (*irq)(void)) {
    GlobalLockScope lock;
    pluginState().mixer.irqCallback = irq;   // null is legal: hosts unregister with it
}

QV_EXPORT void QV_PSE SPUregisterCDDAVolume(void (*volume)(unsigned short, unsigned short)) {
    GlobalLockScope lock;
    cddaVolume = volume;
}
