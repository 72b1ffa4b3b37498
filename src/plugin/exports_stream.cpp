// CD audio intake exports.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "stream/cdda_intake.h"
#include "stream/xa_intake.h"

namespace {

// The intake's wait, bound to the process-wide lock and the monotonic clock.
class GlobalIntakeLock final : public quorvel::IntakeLock {
public:
    void leave() override { quorvel::leaveGlobalLock(); }
    void yield() override { std::this_thread::yield(); }
    void take() override { quorvel::enterGlobalLock(); }
    uint32_t nowMs() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};

} // namespace

QV_EXPORT void QV_PSE SPUplayADPCMchannel(void* xaBlock) {
    if (xaBlock == nullptr) return;
    quorvel::GlobalLockScope scope;
    quorvel::PluginState& state = quorvel::pluginState();
    GlobalIntakeLock lock;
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
    std::memcpy(static_cast<char*>(xaBlock) + offsetof(quorvel::XaBlock, sampleCount),
                &copy.sampleCount, sizeof copy.sampleCount);
}

QV_EXPORT void QV_PSE SPUplayCDDAchannel(short* samples, int byteCount) {
    quorvel::GlobalLockScope scope;
    quorvel::PluginState& state = quorvel::pluginState();
    GlobalIntakeLock lock;
    quorvel::playCddaBlock(state.chip.spu.stream, samples, byteCount, state.chip.applied.xaWait, lock);
}
