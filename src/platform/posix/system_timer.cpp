// The multimedia timer on Linux: a thread per periodic event.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/multimedia_timer.h"

namespace quorvel {

namespace {

// mutex guards killed. The event lives on the heap because its thread holds a reference to it
// while the owning pointer moves from the map to finish.
struct TimerEvent {
    std::mutex mutex;
    std::condition_variable wake;
    bool killed = false;
    std::thread thread;
};

void runEvent(TimerEvent& event, std::chrono::milliseconds period, MultimediaTimer::Callback callback,
              void* user) {
    using Clock = std::chrono::steady_clock;
    // The first callback comes one full period after the start, not at once.
    auto due = Clock::now() + period;
    std::unique_lock<std::mutex> guard(event.mutex);
    for (;;) {
        // True means killed, false means the due time passed. The flag is tested before sleeping,
        // so a kill made during the callback is not missed.
        if (event.wake.wait_until(guard, due, [&] { return event.killed; })) return;
        // The callback runs unlocked, so it may kill its own event: finish takes this same mutex.
        guard.unlock();
        callback(user);
        guard.lock();
        // A late callback leaves no backlog of periods to catch up on.
        due += period;
        const auto now = Clock::now();
        // With a period of 10 and due at 100, a callback ending at 105 is followed by one at 110;
        // one ending at 135 is followed by one at 145.
        if (due < now) due = now + period;
    }
}

// Expects an event already taken out of the map. Called from another thread, it returns only when
// no callback is running or will run again.
void finish(std::unique_ptr<TimerEvent> event) {
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        event->killed = true;
    }
    event->wake.notify_all();
    if (event->thread.get_id() == std::this_thread::get_id()) {
        event->thread.detach();   // killed from its own callback: it returns after this call
        (void)event.release();    // the thread still refers to it; a rare, small leak
        return;
    }
    event->thread.join();
}

} // namespace

struct SystemTimer::Impl {
    std::mutex mutex;
    uint32_t nextId = 1;
    std::map<uint32_t, std::unique_ptr<TimerEvent>> events;
};

SystemTimer::SystemTimer() : impl_(std::make_unique<Impl>()) {}

// Events are moved out first and finished unlocked, so a callback waiting for this mutex in
// killEvent cannot block the join.
SystemTimer::~SystemTimer() {
    std::vector<std::unique_ptr<TimerEvent>> all;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        for (auto& entry : impl_->events) all.push_back(std::move(entry.second));
        impl_->events.clear();
    }
    for (auto& event : all) finish(std::move(event));
}

bool SystemTimer::getDevCaps(uint32_t& periodMin, uint32_t& periodMax) {
    periodMin = 1;
    periodMax = 1000000;
    return true;
}

void SystemTimer::beginPeriod(uint32_t) {}
void SystemTimer::endPeriod(uint32_t) {}

uint32_t SystemTimer::setPeriodicEvent(uint32_t delayMs, uint32_t, Callback callback, void* user) {
    if (!callback || delayMs == 0) return 0;
    auto event = std::make_unique<TimerEvent>();
    // Held until the event is in the map, so an early callback that calls killEvent waits here
    // instead of finding nothing.
    std::lock_guard<std::mutex> guard(impl_->mutex);
    try {
        event->thread = std::thread(runEvent, std::ref(*event), std::chrono::milliseconds(delayMs), callback, user);
    } catch (const std::system_error&) {
        return 0;
    }
    uint32_t id = impl_->nextId++;
    // Zero reports failure, so a counter that wraps from 0xFFFFFFFF to 0 moves on to 1.
    if (id == 0) id = impl_->nextId++;
    impl_->events.emplace(id, std::move(event));
    return id;
}

void SystemTimer::killEvent(uint32_t id) {
    std::unique_ptr<TimerEvent> event;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        auto it = impl_->events.find(id);
        if (it == impl_->events.end()) return;
        event = std::move(it->second);
        impl_->events.erase(it);
    }
    finish(std::move(event));
}

} // namespace quorvel
