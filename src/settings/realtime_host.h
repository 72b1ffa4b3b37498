#pragma once

namespace quorvel {

// The event recorder as the realtime settings window drives it. Called
// inside the global lock.
class RecordingControl {
public:
    virtual ~RecordingControl() = default;
    virtual bool recording() = 0;
    // Waits up to 100 ms, leaving the lock between polls, for the core to have
    // no transfer pending; then normalises the transfer. False if it stayed busy.
    virtual bool awaitConsistentStart() = 0;
    // Snapshot and start; false if the recording file cannot be created.
    virtual bool start() = 0;
    virtual void stop() = 0;
};

// What the realtime settings window needs of the running plug-in. The
// settings layer cannot reach the plug-in's objects; the plug-in implements
// this over its lock, its output sequence and its recorder.
class RealtimeHost {
public:
    virtual ~RealtimeHost() = default;
    virtual void enterLock() = 0;
    virtual void leaveLock() = 0;
    // The settings record becomes the running values; under the lock.
    virtual void apply() = 0;
    // True while a clock thread or timer runs: each of its ticks takes the
    // lock, so it can only be stopped with the lock free.
    virtual bool clockTakesTheLock() = 0;
    // Clock and Mixer stop; the Mixer (with a new play buffer) and the clock
    // AudioOutMethod names start.
    virtual void stopClock() = 0;
    virtual void startClock() = 0;
    virtual RecordingControl& recorder() = 0;
};

} // namespace quorvel
