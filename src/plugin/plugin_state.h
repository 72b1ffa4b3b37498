#pragma once

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "core/spu.h"
#include "output/device_factory.h"
#include "platform/system_output.h"
#include "settings/settings.h"
#include "voice/decode_cache.h"
#include "voice/mixer.h"

namespace quorvel {

// The process-wide objects, built once when the library is loaded and
// destroyed when it is unloaded. Members are built in declaration order:
// the context must point at the applied settings and the cache before the
// chip's constructor reads it.
struct PluginState {
    PluginState();
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    Settings settings;
    AppliedSettings applied;
    DecodeCache decodeCache;
    ChipContext ctx;
    SPU spu;
    SystemOutput system;
    DeviceFactory devices;
    Mixer mixer;
};

PluginState& pluginState();

// SPUinit's settings step: loads and applies the stored settings; the applied
// XA wait and CPU wait stay off until SPUopen applies them again.
void applySettingsAtInit(PluginState& state);

// SPUopen's settings step: the record in memory, not reloaded, becomes the
// running values.
void applySettings(PluginState& state);

// Every register and DMA access tells the Mixer the host has reacted.
void clearWaitingForCpu(PluginState& state);

} // namespace quorvel
