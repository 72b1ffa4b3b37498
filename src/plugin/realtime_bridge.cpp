/*
 * Forwards the realtime settings window's requests to the global lock, the settings step, the
 * output's clock and the recorder. One object serves as both RealtimeHost and RecordingControl and
 * keeps no state of its own: each call looks up the process-wide objects.
 */
#include "plugin/realtime_bridge.h"

#include "output/output_control.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "plugin/recording_control.h"

namespace quorvel {

namespace {

class RealtimeBridge final : public RealtimeHost, public RecordingControl {
public:
    void enterLock() override { enterGlobalLock(); }
    void leaveLock() override { leaveGlobalLock(); }
    void apply() override { applySettings(pluginState()); }
    bool clockTakesTheLock() override { return outputControl().runningClock() != OutputControl::Clock::None; }
    void stopClock() override { outputControl().stopClock(); }
    void startClock() override { outputControl().startClock(); }
    RecordingControl& recorder() override { return *this; }

    // The recorder QUORVEL_RECORD starts is the same one: the button stops it.
    bool recording() override {
        const PluginState& s = pluginState();
        // Both checks are needed: a recorder that stopped after a failed write stays in place
        // until recorderFor or a stop drops it.
        return s.recorder && s.recorder->recording();
    }
    bool awaitConsistentStart() override { return settleForRecording(pluginState()); }
    bool start() override { return startRecording(pluginState(), kRecordingName); }
    void stop() override { stopRecording(pluginState()); }
};

} // namespace

RealtimeHost& realtimeBridge() {
    // Built during PluginState's constructor at the latest, so it is destroyed after the state
    // that points to it.
    static RealtimeBridge bridge;
    return bridge;
}

} // namespace quorvel
