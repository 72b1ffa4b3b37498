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

PluginState::PluginState() : ctx(contextFor(decodeCache, applied)), spu(ctx) {}

PluginState& pluginState() { return state; }

void applySettingsAtInit(PluginState& s) {
    s.applied.xaWait = 0;
    s.applied.waitForCpu = 0;
}

void clearWaitingForCpu(PluginState& s) { s.waitingForCpu = false; }

} // namespace quorvel
