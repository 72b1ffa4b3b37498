// CD audio intake exports.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "plugin/recording_control.h"
#include "stream/cdda_intake.h"
#include "stream/xa_intake.h"

// Blocks for room inside playXaBlock, so a host call here may take time. The lock is held for the
// whole call except while that wait gives it up.
QV_EXPORT void QV_PSE SPUplayADPCMchannel(void* xaBlock) {
    if (xaBlock == nullptr) return;
    quorvel::GlobalLockScope scope;
    quorvel::PluginState& state = quorvel::pluginState();
    // The event is recorded before the intake runs, because playXaBlock may rewrite the block's
    // sampleCount and may release the lock while it waits. The recording so keeps the block as the
    // host passed it.
    if (quorvel::EventRecorder* r = quorvel::recorderFor(state, quorvel::recording::EventType::kXaSector)) {
        r->recordXaSector(xaBlock);
    }
    // Constructing this takes nothing: it works on the hold that scope already has, and its leave
    // gives up that one hold.
    quorvel::GlobalWaitLock lock;
    if (reinterpret_cast<uintptr_t>(xaBlock) % alignof(quorvel::XaBlock) == 0) {
        quorvel::playXaBlock(state.chip.spu.stream, *static_cast<quorvel::XaBlock*>(xaBlock),
                             state.chip.applied.xaWait, lock);
        return;
    }
    // A block in a byte buffer may sit at any address: work on an aligned
    // copy and hand the rewritten count back.
    quorvel::XaBlock copy;
    std::memcpy(&copy, xaBlock, sizeof copy);
    quorvel::playXaBlock(state.chip.spu.stream, copy, state.chip.applied.xaWait, lock);
    // Only sampleCount goes back; the other bytes of the host's block are left untouched.
    std::memcpy(static_cast<char*>(xaBlock) + offsetof(quorvel::XaBlock, sampleCount),
                &copy.sampleCount, sizeof copy.sampleCount);
}

QV_EXPORT void QV_PSE SPUplayCDDAchannel(short* samples, int byteCount) {
    quorvel::GlobalLockScope scope;
    quorvel::PluginState& state = quorvel::pluginState();
    if (quorvel::EventRecorder* r = quorvel::recorderFor(state, quorvel::recording::EventType::kCddaSector)) {
        r->recordCddaSector(samples, byteCount);
    }
    quorvel::GlobalWaitLock lock;
    quorvel::playCddaBlock(state.chip.spu.stream, samples, byteCount, state.chip.applied.xaWait, lock);
}
