// SPUinit and SPUshutdown: the span of the global lock.
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"

QV_EXPORT long QV_PSE SPUinit(void) {
    quorvel::createGlobalLock();
    quorvel::PluginState& state = quorvel::pluginState();
    quorvel::applySettingsAtInit(state);
    // No clock or device exists yet, so the reset runs without the lock.
    state.chip.spu.reset();
    return 0;
}

QV_EXPORT long QV_PSE SPUshutdown(void) {
    // Not from inside the interrupt callback: the lock is held around it.
    if (quorvel::insideInterruptCallback(quorvel::pluginState())) return 0;
    // A host that skipped SPUclose: the recording is finished and no clock
    // outlives the lock it takes.
    SPUclose();
    quorvel::deleteGlobalLock();
    return 0;
}
