#pragma once
#include <string>

#include "plugin/plugin_state.h"
#include "recorder/recording_format.h"

namespace quorvel {

// The name the realtime window records into, in the working directory.
constexpr const char* kRecordingName = "spulog.spu";

// The environment variable that makes any host record, from the end of
// SPUopen to SPUclose, into the file it names.
constexpr const char* kRecordEnvironment = "QUORVEL_RECORD";

// The running recorder when one exists and the applied RecOpt has the bit of
// this kind of event; null otherwise. A recorder that stopped itself after
// a failed write is dropped here. Called under the global lock.
EventRecorder* recorderFor(PluginState& state, recording::EventType kind);

// The steps of a recording's start, under the global lock. The realtime
// window asks the user between the two when the first returns false.
// Waits for a quiet data port (see settleTransfer); true when the snapshot
// will be consistent.
bool settleForRecording(PluginState& state);
// Creates the file, writes the snapshot and publishes the recorder; false,
// said on standard error, when the file cannot be created or written.
bool startRecording(PluginState& state, const std::string& path);
// Finishes and drops a running recording; nothing when none runs.
void stopRecording(PluginState& state);

// SPUopen's step before the output opens: records into the file
// QUORVEL_RECORD names, if set, with the consistent start but no question: a
// transfer still pending after the wait is said on standard error and
// recorded all the same.
void startRecordingFromEnvironment(PluginState& state);

} // namespace quorvel
