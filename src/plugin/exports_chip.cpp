// Register and sound RAM access from the host.
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "plugin/recording_control.h"

using quorvel::EventRecorder;
using quorvel::GlobalLockScope;
using quorvel::recorderFor;
using quorvel::recording::EventType;
using quorvel::pluginState;
using quorvel::PluginState;

// The chip sees 32-bit addresses; only the low 12 bits select a register.
QV_EXPORT void QV_PSE SPUwriteRegister(unsigned long address, unsigned short value) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kRegisterWrite)) r->recordRegisterWrite(address, value);
    clearWaitingForCpu(state);
    state.chip.spu.writeRegister(static_cast<uint32_t>(address), value);
}

QV_EXPORT unsigned short QV_PSE SPUreadRegister(unsigned long address) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kRegisterRead)) r->recordRegisterRead(address);
    clearWaitingForCpu(state);
    // A host that polls a register sees the chip one sample further on.
    if (state.settings.UpdateBeforeRegisterAccess != 0) state.mixer.advance(0, 1);
    return state.chip.spu.readRegister(static_cast<uint32_t>(address));
}

QV_EXPORT void QV_PSE SPUwriteDMA(unsigned short value) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kDmaWrite)) r->recordDmaWrite(&value, 1);
    clearWaitingForCpu(state);
    state.chip.spu.writeDma(value);
}

QV_EXPORT unsigned short QV_PSE SPUreadDMA(void) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kDmaRead)) r->recordDmaRead(1);
    const unsigned short value = state.chip.spu.readDma();
    clearWaitingForCpu(state);
    return value;
}

// A null buffer moves nothing, whatever the count says: the transfer acts as
// one of no words.
QV_EXPORT void QV_PSE SPUwriteDMAMem(unsigned short* words, int count) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kDmaWrite)) r->recordDmaWrite(words, count);
    clearWaitingForCpu(state);
    state.chip.spu.writeDmaMem(words, words ? count : 0);
}

QV_EXPORT void QV_PSE SPUreadDMAMem(unsigned short* words, int count) {
    GlobalLockScope lock;
    PluginState& state = pluginState();
    if (EventRecorder* r = recorderFor(state, EventType::kDmaRead)) r->recordDmaRead(count);
    clearWaitingForCpu(state);
    state.chip.spu.readDmaMem(words, words ? count : 0);
}
