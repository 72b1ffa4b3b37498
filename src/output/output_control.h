#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/multimedia_timer.h"
#include "platform/system_time.h"
#include "platform/threading.h"

namespace quorvel {

// The global lock as the clocks take it: enter sets lockWanted and takes the
// lock, leave releases it and clears lockWanted. wanted and setWanted read and
// write that same one flag alone, for the timer clock, which skips a tick
// while it is set.
class GlobalLockPort {
public:
    virtual ~GlobalLockPort() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
    virtual bool wanted() const = 0;
    virtual void setWanted(bool wanted) = 0;
};

// What the open and close sequences drive, bound by the plug-in to the Mixer,
// the settings record and the realtime settings window.
struct OutputHooks {
    std::function<void()> openDevice;           // Mixer::openDevice
    std::function<bool()> startMixer;           // Mixer::start
    std::function<bool()> stopMixer;            // Mixer::stop
    std::function<void()> tick;                 // Mixer::tick, under the global lock
    std::function<bool()> closeDevice;          // Mixer::closeDevice
    std::function<int32_t()> audioOutMethod;    // AudioOutMethod, read from the record
    std::function<bool()> showRealtimeWindow;   // ShowRealtimeConfigWindow, read from the record
    std::function<void()> prepareWindow;        // clear the window's ready and close-requested flags
    std::function<void()> runWindow;            // the window thread's body
    std::function<void()> closeWindow;          // ask the window to close
    std::function<std::string()> deviceFault;   // why the open device cannot play; empty when it can
    std::function<std::string()> deviceName;    // the AudioDevice label openDevice goes by
};

// The three clocks and the open and close sequences around them.
class OutputControl {
public:
    enum class Clock { None, Thread, Timer };

    OutputControl(OutputHooks hooks, GlobalLockPort& lock, TimeServices& time, MultimediaTimer& timer);
    ~OutputControl();   // closes an output still open
    OutputControl(const OutputControl&) = delete;
    OutputControl& operator=(const OutputControl&) = delete;

    void openOutput();
    void closeOutput();
    // Mixer::start (under the global lock), then the clock AudioOutMethod names now.
    void startClock();
    // The clock that is running, whatever AudioOutMethod says now, then
    // Mixer::stop under the global lock. Called without the lock for the
    // Thread and Timer clocks.
    void stopClock();

    Clock runningClock() const { return clock_; }
    bool isOpen() const { return open_; }

private:
    void stopMixerLocked();
    static void timerCallback(void* self);
    void timerTick();
    // The one line a user gets when the device cannot play, at most once an open.
    void reportDeviceFault();

    OutputHooks hooks_;
    GlobalLockPort& lock_;
    TimeServices& time_;
    MultimediaTimer& timer_;

    std::atomic<bool> clockStop_{false};
    Thread clockThread_;
    uint32_t timerId_ = 0;
    std::atomic<bool> timerArmed_{false};
    int skippedTicks_ = 0;   // in a row; only the timer's thread counts them
    uint32_t timerPeriod_ = 0;
    bool periodBegun_ = false;
    Thread windowThread_;

    // What the open sequence actually started, so that close stops exactly that.
    Clock clock_ = Clock::None;
    bool windowStarted_ = false;
    bool open_ = false;
    std::string deviceName_;   // of the device this open made
    bool faultReported_ = false;
};

} // namespace quorvel
