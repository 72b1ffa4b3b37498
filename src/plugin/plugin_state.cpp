#include "plugin/plugin_state.h"

namespace quorvel {

namespace {

ChipContext contextFor(DecodeCache& cache, const AppliedSettings& applied) {
    ChipContext ctx;
    ctx.decodeCache = &cache;
    ctx.applied = &applied;
    return ctx;
}

PluginState state;

} // namespace

PluginState::PluginState()
    : settings(userConfigStore()),
      ctx(contextFor(decodeCache, applied)),
      spu(ctx),
      devices(system.platform(), applied),
      mixer(spu, applied, system.platform().time, devices) {}

PluginState& pluginState() { return state; }

void applySettingsAtInit(PluginState& s) {
    s.settings.load();
    s.settings.applyAtInit(s.applied);
}

void applySettings(PluginState& s) { s.settings.apply(s.applied); }

void clearWaitingForCpu(PluginState& s) { s.mixer.waitingForCpu = false; }

} // namespace quorvel
