#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "output/output_control.h"
#include "output/output_fakes.h"
#include "platform/multimedia_timer.h"
#include "platform/system_time.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::CallLog;

// The global lock: re-entrant, with lockWanted set on enter and cleared on leave.
class FakeGlobalLock final : public GlobalLockPort {
public:
    void enter() override {
        wanted_ = true;
        mutex_.lock();
        owner_ = std::this_thread::get_id();
        ++depth_;
    }
    void leave() override {
        if (--depth_ == 0) owner_ = std::thread::id();
        mutex_.unlock();
        wanted_ = false;
    }
    bool wanted() const override { return wanted_; }
    void setWanted(bool wanted) override { wanted_ = wanted; }
    bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex mutex_;
    std::atomic<bool> wanted_{false};
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

// A multimedia timer the test fires by hand.
class ManualTimer final : public MultimediaTimer {
public:
    bool getDevCaps(uint32_t& periodMin, uint32_t& periodMax) override {
        periodMin = 3;
        periodMax = 1000;
        return capsAnswer;
    }
    void beginPeriod(uint32_t period) override { log.add("timeBeginPeriod " + std::to_string(period)); }
    void endPeriod(uint32_t period) override { log.add("timeEndPeriod " + std::to_string(period)); }
    uint32_t setPeriodicEvent(uint32_t delay, uint32_t resolution, Callback c, void* u) override {
        log.add("timeSetEvent " + std::to_string(delay) + " " + std::to_string(resolution));
        callback = c;
        user = u;
        return eventId;
    }
    void killEvent(uint32_t id) override {
        log.add("timeKillEvent " + std::to_string(id));
        callback = nullptr;
    }
    // What the timer thread would do; a killed event no longer fires.
    void fire() {
        if (callback) callback(user);
    }

    CallLog log;
    Callback callback = nullptr;
    void* user = nullptr;
    bool capsAnswer = true;
    uint32_t eventId = 7;   // 0: the event could not be created
};

class OutputControlTest : public ::testing::Test {
protected:
    OutputHooks hooks() {
        OutputHooks h;
        h.openDevice = [this] { log.add("openDevice"); };
        // Every Mixer operation runs under the global lock: a host thread
        // may be inside SPUasync while the output opens or closes.
        h.startMixer = [this] {
            if (!lock.heldHere()) log.add("start without the lock");
            log.add("start");
            return true;
        };
        h.stopMixer = [this] {
            if (!lock.heldHere()) log.add("stop without the lock");
            log.add("stop");
            return true;
        };
        h.tick = [this] {
            if (!lock.heldHere()) log.add("tick without the lock");
            ticks++;
            log.add("tick");
        };
        h.closeDevice = [this] {
            log.add("closeDevice");
            return true;
        };
        h.audioOutMethod = [this] { return method.load(); };
        h.showRealtimeWindow = [this] { return showWindow.load(); };
        h.prepareWindow = [this] { log.add("prepareWindow"); };
        h.runWindow = [this] {
            log.add("window runs");
            while (!windowCloseRequested) std::this_thread::sleep_for(1ms);
            log.add("window ended");
        };
        h.closeWindow = [this] {
            log.add("closeWindow");
            windowCloseRequested = true;
        };
        return h;
    }

    void waitForTicks(int count) {
        for (int i = 0; i < 5000 && ticks < count; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_GE(ticks.load(), count);
    }

    // The calls after the last tick, ticks left out.
    std::vector<std::string> withoutTicks() {
        auto calls = log.calls();
        calls.erase(std::remove(calls.begin(), calls.end(), "tick"), calls.end());
        return calls;
    }

    bool tickAfter(const std::string& call) {
        auto calls = log.calls();
        auto it = std::find(calls.begin(), calls.end(), call);
        return std::find(it, calls.end(), "tick") != calls.end();
    }

    CallLog log;
    std::atomic<int> ticks{0};
    std::atomic<int32_t> method{0};
    std::atomic<bool> showWindow{false};
    std::atomic<bool> windowCloseRequested{false};
    FakeGlobalLock lock;
    SystemTime time;
    ManualTimer manualTimer;
};

TEST_F(OutputControlTest, ThreadClockTicksUnderTheLockUntilCloseStopsItBeforeTheMixer) {
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    EXPECT_EQ(control.runningClock(), OutputControl::Clock::Thread);
    waitForTicks(3);
    control.closeOutput();
    EXPECT_EQ(withoutTicks(), (std::vector<std::string>{"openDevice", "start", "stop", "closeDevice"}));
    EXPECT_FALSE(tickAfter("stop"));
    EXPECT_EQ(manualTimer.log.calls(), (std::vector<std::string>{"timeBeginPeriod 3", "timeEndPeriod 3"}));
}

TEST_F(OutputControlTest, ClosingWhileTheClockThreadWaitsForTheLockDoesNotDeadlock) {
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    waitForTicks(1);
    std::atomic<bool> holding{false};
    std::thread host([&] {   // another host thread inside a locked entry
        lock.enter();
        holding = true;
        std::this_thread::sleep_for(50ms);
        lock.leave();
    });
    while (!holding) std::this_thread::yield();
    control.closeOutput();   // from the host's thread, without the lock
    host.join();
    EXPECT_FALSE(tickAfter("stop"));
    EXPECT_EQ(log.calls().back(), "closeDevice");
}

TEST_F(OutputControlTest, TimerTickWhileTheLockIsWantedIsSkippedNotQueued) {
    method = 1;
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    EXPECT_EQ(manualTimer.log.count("timeSetEvent 10 0"), 1u);
    lock.enter();   // the host inside a locked entry
    for (int i = 0; i < 2; ++i) manualTimer.fire();
    lock.leave();
    EXPECT_EQ(ticks.load(), 0);
    manualTimer.fire();
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_FALSE(lock.wanted());
    control.closeOutput();
    manualTimer.fire();
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_EQ(manualTimer.log.count("timeKillEvent 7"), 1u);
    EXPECT_EQ(withoutTicks(), (std::vector<std::string>{"openDevice", "start", "stop", "closeDevice"}));
}

// A host thread that takes the lock all the time (lockWanted is set at every
// tick): skipping each tick would starve the clock, so every third one waits
// for the lock (here the test's own, re-entrant) and catches up.
TEST_F(OutputControlTest, TimerTicksSkippedTwiceInARowMakeTheNextOneWaitForTheLock) {
    method = 1;
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    std::vector<int> ticked;
    lock.enter();
    for (int i = 1; i <= 9; ++i) {
        lock.setWanted(true);   // the busy host's own enter, again and again
        const int before = ticks;
        manualTimer.fire();
        if (ticks != before) ticked.push_back(i);
    }
    lock.leave();
    EXPECT_EQ(ticked, (std::vector<int>{3, 6, 9}));
    control.closeOutput();
}

TEST_F(OutputControlTest, TimerClockOnTheSystemTimerClosesCleanWhileTheHostContends) {
    method = 1;
    SystemTimer timer;
    OutputControl control(hooks(), lock, time, timer);
    control.openOutput();
    std::atomic<bool> quit{false};
    std::thread host([&] {
        while (!quit) {
            lock.enter();
            std::this_thread::sleep_for(2ms);
            lock.leave();
            std::this_thread::sleep_for(1ms);
        }
    });
    waitForTicks(3);
    control.closeOutput();
    quit = true;
    host.join();
    const int after = ticks;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ticks.load(), after);
    EXPECT_FALSE(tickAfter("stop"));
}

// No timer device and no timer event: the sequence still runs to its end, and
// close ends only what open began (no resolution to end, no event to kill).
TEST_F(OutputControlTest, FailedTimerServicesLeaveNothingToUndo) {
    method = 1;
    manualTimer.capsAnswer = false;
    manualTimer.eventId = 0;
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    EXPECT_EQ(control.runningClock(), OutputControl::Clock::Timer);
    control.closeOutput();
    EXPECT_FALSE(control.isOpen());
    EXPECT_EQ(manualTimer.log.calls(), (std::vector<std::string>{"timeSetEvent 10 0"}));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"openDevice", "start", "stop", "closeDevice"}));
}

TEST_F(OutputControlTest, HostDrivenAndUnknownMethodsStartNoClock) {
    for (int32_t value : {2, 3, -1}) {
        SCOPED_TRACE(value);
        method = value;
        log.clear();
        OutputControl control(hooks(), lock, time, manualTimer);
        control.openOutput();
        EXPECT_EQ(control.runningClock(), OutputControl::Clock::None);
        std::this_thread::sleep_for(15ms);
        control.closeOutput();
        EXPECT_EQ(log.calls(), (std::vector<std::string>{"openDevice", "start", "stop", "closeDevice"}));
    }
    EXPECT_EQ(manualTimer.log.count("timeSetEvent 10 0"), 0u);
}

TEST_F(OutputControlTest, CloseStopsWhatOpenStartedEvenAfterTheSettingsChanged) {
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();   // Thread clock, no window
    method = 1;             // the record reloaded behind our back
    showWindow = true;
    waitForTicks(1);
    control.closeOutput();
    EXPECT_FALSE(tickAfter("stop"));
    EXPECT_EQ(manualTimer.log.count("timeKillEvent 7"), 0u);
    EXPECT_EQ(log.count("closeWindow"), 0u);

    log.clear();
    method = 1;
    showWindow = false;
    control.openOutput();   // Timer clock
    method = 0;
    control.closeOutput();
    EXPECT_EQ(manualTimer.log.count("timeKillEvent 7"), 1u);
}

TEST_F(OutputControlTest, WindowIsClosedAndWaitedForBeforeTheClockStops) {
    showWindow = true;
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    waitForTicks(1);
    control.closeOutput();
    const auto calls = withoutTicks();
    const auto at = [&](const char* call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("start"), at("prepareWindow"));
    EXPECT_LT(at("prepareWindow"), at("window runs"));
    EXPECT_LT(at("closeWindow"), at("window ended"));
    EXPECT_LT(at("window ended"), at("stop"));
}

TEST_F(OutputControlTest, RestartSwitchesFromTheThreadToTheTimer) {
    OutputControl control(hooks(), lock, time, manualTimer);
    control.openOutput();
    waitForTicks(1);
    control.stopClock();   // without the lock, as the realtime window does for the Thread clock
    method = 1;
    lock.enter();
    control.startClock();
    lock.leave();
    EXPECT_EQ(control.runningClock(), OutputControl::Clock::Timer);
    const int before = ticks;
    manualTimer.fire();
    EXPECT_EQ(ticks.load(), before + 1);
    control.closeOutput();
    EXPECT_EQ(log.count("start"), 2u);
    EXPECT_EQ(log.count("stop"), 2u);
    EXPECT_EQ(manualTimer.log.count("timeKillEvent 7"), 1u);
}

// The device's fault is asked after every start of the Mixer: one line an
// open, at the open or at the first restart that finds the device silent,
// naming the device that open made.
TEST_F(OutputControlTest, ADeviceThatCannotPlayGetsOneLineAnOpen) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;   // after the open's start and two restarts
        std::string line;
    };
    const std::string silent = "; sound will be silent.\n";
    const Case cases[] = {
        {"plays throughout", {"", "", ""}, ""},
        {"silent from the open", {"ALSA: no PCM", "ALSA: no PCM", "ALSA: no PCM"},
         "SPU: AudioDevice DirectSound cannot play: ALSA: no PCM" + silent},
        {"silent from a restart", {"", "no play buffer", "still none"},
         "SPU: AudioDevice DirectSound cannot play: no play buffer" + silent},
    };
    method = 2;   // no clock to get in the way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t starts = 0;
        std::string name = "DirectSound";
        OutputHooks h = hooks();
        h.startMixer = [&] { return ++starts > 0; };
        h.deviceFault = [&] { return c.faults[starts - 1]; };
        h.deviceName = [&] { return name; };
        OutputControl control(h, lock, time, manualTimer);
        ::testing::internal::CaptureStderr();
        control.openOutput();
        name = "SDL";   // the settings move on; the open device stays what it was
        for (int restart = 0; restart < 2; ++restart) {
            control.stopClock();
            control.startClock();
        }
        control.closeOutput();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }

    // Each open says it again.
    OutputHooks h = hooks();
    h.deviceFault = [] { return std::string("ALSA: no PCM"); };
    h.deviceName = [] { return std::string("Wave Mapper"); };
    OutputControl control(h, lock, time, manualTimer);
    ::testing::internal::CaptureStderr();
    for (int open = 0; open < 2; ++open) {
        control.openOutput();
        control.closeOutput();
    }
    const std::string line = "SPU: AudioDevice Wave Mapper cannot play: ALSA: no PCM" + silent;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
}

} // namespace
} // namespace quorvel
