// Time, rendering and callback exports: the host-driven clock and pull mode.
#include <cstdio>

#include "core/setting_values.h"
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "voice/frame.h"

using quorvel::GlobalLockScope;
using quorvel::PluginState;
using quorvel::pluginState;

namespace {

constexpr int32_t kUpdateCycles = 68928;     // SPUupdate's fixed step

bool hostDrivesTheClock(const PluginState& state) { return quorvel::hostAdvancesMixer(state.hostClock.audioOutMethod); }

// The log lines of the chip and the Mixer reach a piped host in bursts.
void countCall(PluginState& state) {
    if ((++state.hostClock.countedCalls & 0xFF) == 0) std::fflush(stdout);
}

} // namespace

QV_EXPORT void QV_PSE SPUasync(uint32_t cycles) {
    PluginState& state = pluginState();
    state.hostClock.asyncSeen = true;
    if (!hostDrivesTheClock(state)) return;
    GlobalLockScope lock;
    state.mixer.advance(static_cast<int32_t>(cycles), 0);
    countCall(state);
}

// Once the host has called SPUasync, SPUupdate never advances again, so a
// host that calls both does not run the Mixer twice.
QV_EXPORT void QV_PSE SPUupdate(void) {
    PluginState& state = pluginState();
    if (state.hostClock.asyncSeen) return;
    if (!hostDrivesTheClock(state)) return;
    GlobalLockScope lock;
    state.mixer.advance(kUpdateCycles, 0);
    countCall(state);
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
    pluginState().cddaVolume = volume;
}
