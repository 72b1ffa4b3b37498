// The multimedia timer on Windows (winmm).
#include <windows.h>

#include <mmsystem.h>

#include "platform/multimedia_timer.h"

namespace quorvel {

namespace {

struct Event {
    MultimediaTimer::Callback callback;
    void* user;
};

void CALLBACK timerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* event = reinterpret_cast<Event*>(user);
    event->callback(event->user);
}

} // namespace

// The winmm user data carries the callback and its object: the plug-in keeps
// no process-wide pointer for the timer to find it by.
struct SystemTimer::Impl {
    Event event{};
};

SystemTimer::SystemTimer() : impl_(std::make_unique<Impl>()) {}
SystemTimer::~SystemTimer() = default;

bool SystemTimer::getDevCaps(uint32_t& periodMin, uint32_t& periodMax) {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
    periodMin = caps.wPeriodMin;
    periodMax = caps.wPeriodMax;
    return true;
}

void SystemTimer::beginPeriod(uint32_t period) { timeBeginPeriod(period); }
void SystemTimer::endPeriod(uint32_t period) { timeEndPeriod(period); }

uint32_t SystemTimer::setPeriodicEvent(uint32_t delayMs, uint32_t resolutionMs, Callback callback, void* user) {
    impl_->event = Event{callback, user};
    return timeSetEvent(delayMs, resolutionMs, &timerProc, reinterpret_cast<DWORD_PTR>(&impl_->event),
                        TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
}

void SystemTimer::killEvent(uint32_t id) {
    if (id != 0) timeKillEvent(id);
}

} // namespace quorvel
