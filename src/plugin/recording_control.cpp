#include "plugin/recording_control.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/global_lock.h"
#include "recorder/consistent_start.h"

namespace quorvel {

EventRecorder* recorderFor(PluginState& state, recording::EventType kind) {
    EventRecorder* recorder = state.recorder.get();
    if (recorder == nullptr) return nullptr;
    if (!recorder->recording()) {
        state.recorder.reset();
        return nullptr;
    }
    return (state.chip.applied.recOpt >> static_cast<int>(kind)) & 1 ? recorder : nullptr;
}

bool settleForRecording(PluginState& state) {
    GlobalWaitLock lock;
    return settleTransfer(state.chip.spu, lock);
}

bool startRecording(PluginState& state, const std::string& path) {
    std::string why;
    auto file = createRecordingFile(path, why);
    if (!file) {
        std::fprintf(stderr, "spuQuorvel: cannot record: cannot create %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    auto recorder = std::make_unique<EventRecorder>(std::move(file), path);
    if (!recorder->start(state.chip.spu)) return false;
    // Published only after the snapshot, all under the lock, so no event can
    // come before it.
    state.recorder = std::move(recorder);
    return true;
}

// The recorder finishes its file as it goes.
void stopRecording(PluginState& state) { state.recorder.reset(); }

void startRecordingFromEnvironment(PluginState& state) {
    const char* path = std::getenv(kRecordEnvironment);
    if (path == nullptr || path[0] == '\0') return;
    GlobalLockScope lock;
    // One recording per open: a host that opens twice keeps the first.
    if (state.recorder) return;
    if (!settleForRecording(state)) {
        std::fprintf(stderr,
                     "spuQuorvel: recording into %s although a sound RAM transfer is still pending after %u ms: "
                     "the record might lack consistency\n",
                     path, static_cast<unsigned>(kSettleMs));
    }
    startRecording(state, path);
}

} // namespace quorvel
