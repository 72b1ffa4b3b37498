#pragma once
#include <cstdint>

#include "stream/wait_for_room.h"

namespace quorvel {

class GlobalLockPort;

// The one process-wide re-entrant lock around the chip, the Mixer, the stream
// buffer and the recorder. SPUinit creates it and SPUshutdown deletes it;
// outside that span enter and leave do nothing, so a stray call cannot crash
// the host.
void createGlobalLock();
void deleteGlobalLock();

// enter sets lockWanted, then takes the lock; leave releases it, then clears
// lockWanted. lockWanted is one flag, not a count.
void enterGlobalLock();
void leaveGlobalLock();
bool lockWanted();

// The same lock and flag as the clocks take them (output/output_control.h).
GlobalLockPort& globalLockPort();

// Holds the global lock for a scope.
class GlobalLockScope {
public:
    GlobalLockScope() { enterGlobalLock(); }
    ~GlobalLockScope() { leaveGlobalLock(); }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
};

// The global lock as a caller that waits under it sees it (the CD intake
// waiting for room, a recording's start waiting for a quiet moment): leave,
// yield, take again, and the monotonic millisecond clock.
class GlobalWaitLock final : public IntakeLock {
public:
    void leave() override { leaveGlobalLock(); }
    void yield() override;
    void take() override { enterGlobalLock(); }
    uint32_t nowMs() override;
};

} // namespace quorvel
