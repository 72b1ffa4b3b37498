#pragma once
#include <cstdint>
#include <memory>

namespace quorvel {

// The multimedia timer as the clocks use it: device capabilities, the timer
// resolution and periodic events, each with an id of its own, any number at
// once (timeGetDevCaps, timeBeginPeriod, timeEndPeriod, timeSetEvent with
// TIME_PERIODIC, timeKillEvent).
class MultimediaTimer {
public:
    using Callback = void (*)(void* user);

    virtual ~MultimediaTimer() = default;
    virtual bool getDevCaps(uint32_t& periodMin, uint32_t& periodMax) = 0;
    virtual void beginPeriod(uint32_t period) = 0;
    virtual void endPeriod(uint32_t period) = 0;
    // Returns the event id, 0 when no event could be created.
    virtual uint32_t setPeriodicEvent(uint32_t delayMs, uint32_t resolutionMs, Callback callback,
                                      void* user) = 0;
    // No callback starts after this returns, and one in progress may be
    // waited for (winmm's synchronous kill, the Linux thread's join), so
    // never call it holding a lock the callback takes.
    virtual void killEvent(uint32_t id) = 0;
};

// Windows: winmm. Linux: one thread per event; the resolution calls do nothing.
class SystemTimer final : public MultimediaTimer {
public:
    SystemTimer();
    ~SystemTimer() override;   // kills every event still running
    bool getDevCaps(uint32_t& periodMin, uint32_t& periodMax) override;
    void beginPeriod(uint32_t period) override;
    void endPeriod(uint32_t period) override;
    uint32_t setPeriodicEvent(uint32_t delayMs, uint32_t resolutionMs, Callback callback,
                              void* user) override;
    void killEvent(uint32_t id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvel
