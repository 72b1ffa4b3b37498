// The multimedia timer on Windows (winmm).
#include <windows.h>

#include <mmsystem.h>

#include <map>
#include <new>
#include <vector>

#include "platform/multimedia_timer.h"

namespace quorvel {

namespace {

struct Event {
    MultimediaTimer::Callback callback;
    void* user;
};

class SectionGuard {
public:
    explicit SectionGuard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~SectionGuard() { LeaveCriticalSection(&section_); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Each event's callback and object, by the id winmm gives it: the plug-in
// keeps no process-wide pointer for the timer to find them by. A tick looks
// its event up by id and copies it, so a killed event's entry may go at once
// even if winmm is just entering a last tick, which then finds nothing.
struct EventTable {
    EventTable() { InitializeCriticalSection(&section); }
    ~EventTable() { DeleteCriticalSection(&section); }
    EventTable(const EventTable&) = delete;
    EventTable& operator=(const EventTable&) = delete;

    bool find(UINT id, Event& event) {
        SectionGuard guard(section);
        const auto it = events.find(id);
        if (it == events.end()) return false;
        event = it->second;
        return true;
    }

    CRITICAL_SECTION section;
    std::map<UINT, Event> events;
};

void CALLBACK timerProc(UINT id, UINT, DWORD_PTR table, DWORD_PTR, DWORD_PTR) {
    // Not in the table yet (a tick before setPeriodicEvent returned) or
    // killed already: this tick is skipped.
    Event event{};
    if (reinterpret_cast<EventTable*>(table)->find(id, event)) event.callback(event.user);
}

} // namespace

struct SystemTimer::Impl {
    EventTable table;
};

SystemTimer::SystemTimer() : impl_(std::make_unique<Impl>()) {}

SystemTimer::~SystemTimer() {
    std::vector<UINT> ids;
    {
        SectionGuard guard(impl_->table.section);
        for (const auto& entry : impl_->table.events) ids.push_back(entry.first);
    }
    for (UINT id : ids) killEvent(id);
}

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
    if (!callback) return 0;
    const UINT id = timeSetEvent(delayMs, resolutionMs, &timerProc, reinterpret_cast<DWORD_PTR>(&impl_->table),
                                 TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    if (id == 0) return 0;
    try {
        SectionGuard guard(impl_->table.section);
        impl_->table.events[id] = Event{callback, user};
    } catch (const std::bad_alloc&) {
        timeKillEvent(id);
        return 0;
    }
    return id;
}

void SystemTimer::killEvent(uint32_t id) {
    {
        SectionGuard guard(impl_->table.section);
        if (impl_->table.events.erase(id) == 0) return;
    }
    // Outside the table's lock: a synchronous kill waits for a tick in
    // progress, and that tick may be waiting for the lock.
    timeKillEvent(id);
}

} // namespace quorvel
