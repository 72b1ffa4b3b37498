/*
 * Holds the single PluginState and the steps that carry the settings record into the running chip.
 * Both apply steps work under the global lock and also copy AudioOutMethod into hostClock, which
 * the host-driven exports read.
 */
#include "plugin/plugin_state.h"

#include "platform/dialog_window.h"
#include "plugin/global_lock.h"
#include "plugin/realtime_bridge.h"

namespace quorvel {

namespace {

PluginState state;

} // namespace

// The bridge is handed over while this object is still being built; it looks up pluginState() only
// when one of its methods is called.
PluginState::PluginState()
    : dialogs{systemDialogs(), libraries, &realtimeBridge()},
      settings(userConfigStore(), dialogs),
      devices(system.platform(), chip.applied),
      mixer(chip.spu, chip.applied, system.platform().time, devices) {}

PluginState& pluginState() { return state; }

void applySettingsAtInit(PluginState& s) {
    GlobalLockScope lock;
    s.settings.load();
    s.settings.applyAtInit(s.chip.applied);
    s.hostClock.audioOutMethod = s.settings.AudioOutMethod;
}

void applySettings(PluginState& s) {
    GlobalLockScope lock;
    s.settings.apply(s.chip.applied);
    s.hostClock.audioOutMethod = s.settings.AudioOutMethod;
}

void clearWaitingForCpu(PluginState& s) { s.mixer.waitingForCpu = false; }

bool insideInterruptCallback(PluginState& s) {
    GlobalLockScope lock;
    // Another thread that is mixing holds the lock, so this waits until it is done and then reads
    // false. Only the mixing thread itself can re-enter and read true.
    return s.mixer.mixing();
}

} // namespace quorvel
