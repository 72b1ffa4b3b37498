#include "plugin/plugin_state.h"

namespace quorvel {

namespace {

PluginState state;

} // namespace

PluginState::PluginState()
    : settings(userConfigStore()),
      devices(system.platform(), chip.applied),
      mixer(chip.spu, chip.applied, system.platform().time, devices) {}

PluginState& pluginState() { return state; }

void applySettingsAtInit(PluginState& s) {
    s.settings.load();
    s.settings.applyAtInit(s.chip.applied);
}

void applySettings(PluginState& s) { s.settings.apply(s.chip.applied); }

void clearWaitingForCpu(PluginState& s) { s.mixer.waitingForCpu = false; }

} // namespace quorvel
