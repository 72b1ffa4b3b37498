#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/chip.h"
#include "output/device_factory.h"
#include "platform/library_loader.h"
#include "platform/system_output.h"
#include "plugin/exports.h"
#include "recorder/event_recorder.h"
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
    // AudioOutMethod as last applied: the clock SPUasync and SPUupdate answer
    // to, read without the lock, which the other clocks' hosts never take.
    std::atomic<int32_t> audioOutMethod{0};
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
//
// The settings record is written only under the global lock (SPUinit's load,
// Configure's result, the realtime window), so a reader holding the lock
// never sees it half-written.
struct PluginState {
    PluginState();
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    SystemLibraries libraries;
    DialogServices dialogs;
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
    // The running recording, under the global lock; null when nothing is
    // recorded. Last, so an unload without SPUshutdown still finishes the
    // file while the chip it reads exists.
    std::unique_ptr<EventRecorder> recorder;
};

PluginState& pluginState();

class OutputControl;
// The open and close sequences of the output; the realtime settings window
// restarts its clock.
OutputControl& outputControl();

// SPUinit's settings step: loads and applies the stored settings; the applied
// XA wait and CPU wait stay off until SPUopen applies them again.
void applySettingsAtInit(PluginState& state);

// SPUopen's and the realtime window's settings step: the record in memory,
// not reloaded, becomes the running values.
void applySettings(PluginState& state);

// Every register and DMA access tells the Mixer the host has reacted.
void clearWaitingForCpu(PluginState& state);

// True on the thread that runs the interrupt callback, while it runs: the
// Mixer is mixing, and a thread that mixes holds the global lock throughout.
bool insideInterruptCallback(PluginState& state);

} // namespace quorvel
