#include "plugin/plugin_state.h"

namespace quorvel {

namespace {

PluginState state;

} // namespace

PluginState::PluginState() : ctx{.decodeCache = &decodeCache, .applied = &applied}, spu(ctx) {}

PluginState& pluginState() { return state; }

void applySettingsAtInit(PluginState& s) {
    s.applied.xaWait = 0;
    s.applied.waitForCpu = 0;
}

void clearWaitingForCpu(PluginState& s) { s.waitingForCpu = false; }

} // namespace quorvel
