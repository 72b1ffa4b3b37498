#pragma once

#include <atomic>
#include <cstdint>

#include "core/chip.h"
#include "output/device_factory.h"
#include "platform/system_output.h"
#include "plugin/exports.h"
#include "settings/settings.h"
#include "voice/mixer.h"

namespace quorvel {

// The host-driven clock's bookkeeping. Neither is ever reset, not even by
// SPUinit: once the host has called SPUasync, SPUupdate stays idle for the
// life of the library, and the flush of every 256th call counts on across
// SPUinit and SPUopen.
struct HostClockState {
    std::atomic<bool> asyncSeen{false};
    uint32_t countedCalls = 0;   // under the global lock
};

// What the second convention's SPU_Open takes from its host. Each SPU_Open
// replaces both; nothing clears them. DMA may come from another thread.
struct AltHostState {
    using MemoryChanged = void(QV_ALT*)(uint32_t start, uint32_t end);

    std::atomic<const uint8_t*> record{nullptr};
    std::atomic<MemoryChanged> memoryChanged{nullptr};
};

// The process-wide objects, built once when the library is loaded and
// destroyed when it is unloaded, in declaration order: the Mixer mixes from
// the chip and reads its applied settings.
struct PluginState {
    PluginState();
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    Settings settings;
    Chip chip;
    SystemOutput system;
    DeviceFactory devices;
    Mixer mixer;

    HostClockState hostClock;
    // Stored by SPUregisterCDDAVolume and never called: the CD volumes come
    // only from the registers. Kept until the next registration.
    void (*cddaVolume)(unsigned short, unsigned short) = nullptr;
    AltHostState altHost;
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
