// The clocks that tick the Mixer, and the order in which the output opens and closes.
#include "output/output_control.h"

#include <cstdio>

#include "core/setting_values.h"

namespace quorvel {

namespace {

constexpr uint32_t kTimerDelayMs = 10;
// A host thread that takes the lock again and again (a busy emulation loop)
// keeps lockWanted set nearly all the time. Skipping every such tick starved
// the Mixer: the tick that finally ran could write at most half a play
// buffer, so the clock fell far behind real time. After this many skips in a
// row the next tick waits for the lock instead; it still measures the time
// the skipped ones missed, so no tick is ever queued.
constexpr int kMaxSkippedTicks = 2;

} // namespace

OutputControl::OutputControl(OutputHooks hooks, GlobalLockPort& lock, TimeServices& time, MultimediaTimer& timer)
    : hooks_(std::move(hooks)), lock_(lock), time_(time), timer_(timer) {}

OutputControl::~OutputControl() {
    if (open_) closeOutput();
}

void OutputControl::openOutput() {
    if (open_) return;
    open_ = true;
    faultReported_ = false;
    uint32_t periodMax = 0;
    if (timer_.getDevCaps(timerPeriod_, periodMax)) {
        timer_.beginPeriod(timerPeriod_);
        periodBegun_ = true;
    }
    hooks_.openDevice();
    // A restart keeps this device even when the settings name another now.
    deviceName_ = hooks_.deviceName ? hooks_.deviceName() : std::string();
    startClock();
    if (hooks_.showRealtimeWindow()) {
        hooks_.prepareWindow();
        windowStarted_ = windowThread_.start(hooks_.runWindow);
    }
}

void OutputControl::closeOutput() {
    if (!open_) return;
    if (windowStarted_) {
        hooks_.closeWindow();
        windowThread_.join();
        windowStarted_ = false;
    }
    stopClock();
    hooks_.closeDevice();
    if (periodBegun_) timer_.endPeriod(timerPeriod_);
    periodBegun_ = false;
    open_ = false;
}

void OutputControl::startClock() {
    // Under the lock like every Mixer operation: a host thread may already
    // be inside SPUasync and must not see the Mixer running before the
    // device has its play buffer.
    lock_.enter();
    hooks_.startMixer();
    lock_.leave();
    reportDeviceFault();
    switch (hooks_.audioOutMethod()) {
    case audio_out_method::kThread:
        clockStop_ = false;
        clock_ = Clock::Thread;
        clockThread_.start(
            [this] {
                while (!clockStop_) {
                    time_.sleep(1);
                    lock_.enter();
                    hooks_.tick();
                    lock_.leave();
                }
            },
            ThreadPriority::AboveNormal);
        break;
    case audio_out_method::kTimer:
        lock_.setWanted(false);
        clock_ = Clock::Timer;
        skippedTicks_ = 0;
        timerArmed_ = true;
        timerId_ = timer_.setPeriodicEvent(kTimerDelayMs, 0, &OutputControl::timerCallback, this);
        break;
    default:   // SPUasync, and values that name no clock: the host's calls, or nothing
        clock_ = Clock::None;
        break;
    }
}

void OutputControl::stopClock() {
    switch (clock_) {
    case Clock::Timer: {
        lock_.enter();
        // A tick already past its lockWanted test may be blocked on this lock:
        // it is disarmed here and its thread waited for once the lock is free.
        timerArmed_ = false;
        const uint32_t id = timerId_;
        timerId_ = 0;
        hooks_.stopMixer();
        lock_.leave();
        if (id != 0) timer_.killEvent(id);
        break;
    }
    case Clock::Thread:
        // Joined without the lock, which the thread's last pass may wait for.
        clockStop_ = true;
        clockThread_.join();
        stopMixerLocked();
        break;
    case Clock::None:
        stopMixerLocked();
        break;
    }
    clock_ = Clock::None;
}

// Asked after the device started, at the open and at each restart: a device
// that failed to open or to start says why, once, and the sequence goes on.
void OutputControl::reportDeviceFault() {
    if (faultReported_ || !hooks_.deviceFault) return;
    const std::string fault = hooks_.deviceFault();
    if (fault.empty()) return;
    faultReported_ = true;
    std::fprintf(stderr, "SPU: AudioDevice %s cannot play: %s; sound will be silent.\n", deviceName_.c_str(),
                 fault.c_str());
}

// The play buffer goes with Mixer::stop; a host thread inside SPUasync may
// be writing into it until the lock is ours.
void OutputControl::stopMixerLocked() {
    lock_.enter();
    hooks_.stopMixer();
    lock_.leave();
}

void OutputControl::timerCallback(void* self) { static_cast<OutputControl*>(self)->timerTick(); }

void OutputControl::timerTick() {
    // Skipped, not queued: the next tick measures the time this one missed.
    if (lock_.wanted() && skippedTicks_ < kMaxSkippedTicks) {
        ++skippedTicks_;
        return;
    }
    skippedTicks_ = 0;
    lock_.setWanted(true);
    lock_.enter();
    if (timerArmed_) hooks_.tick();
    lock_.leave();
    lock_.setWanted(false);
}

} // namespace quorvel
