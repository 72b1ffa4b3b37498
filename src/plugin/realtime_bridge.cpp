#include "plugin/realtime_bridge.h"

#include <thread>

#include "output/output_control.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"

namespace quorvel {

namespace {

constexpr uint32_t kQuietWaitMs = 100;

class RealtimeBridge final : public RealtimeHost, public RecordingControl {
public:
    void enterLock() override { enterGlobalLock(); }
    void leaveLock() override { leaveGlobalLock(); }
    void apply() override { applySettings(pluginState()); }
    bool clockTakesTheLock() override { return outputControl().runningClock() != OutputControl::Clock::None; }
    void stopClock() override { outputControl().stopClock(); }
    void startClock() override { outputControl().startClock(); }
    RecordingControl& recorder() override { return *this; }

    bool recording() override { return false; }
    bool awaitConsistentStart() override {
        PluginState& s = pluginState();
        TimeServices& time = s.system.time();
        const uint32_t start = time.milliseconds();
        while (!s.chip.spu.transferReady() && time.milliseconds() - start < kQuietWaitMs) {
            leaveGlobalLock();
            std::this_thread::yield();
            enterGlobalLock();
        }
        if (!s.chip.spu.transferReady()) return false;
        s.chip.spu.normaliseTransfer();
        return true;
    }
    // The event recorder is not part of the plug-in yet.
    bool start() override { return false; }
    void stop() override {}
};

} // namespace

RealtimeHost& realtimeBridge() {
    static RealtimeBridge bridge;
    return bridge;
}

} // namespace quorvel
