#pragma once
#include <cstdint>

#include "core/spu.h"
#include "stream/wait_for_room.h"

namespace quorvel {

// How long a recording's start waits for the data port to settle.
constexpr uint32_t kSettleMs = 100;

// A snapshot is consistent when no data-port transfer is half done. Called
// under the global lock: polls the chip's transfer readiness for up to
// kSettleMs, leaving the lock between polls so the host can finish its
// transfer, and normalises the transfer once it is ready. False when the
// transfer was still pending at the end (nothing is normalised then); the
// caller decides whether to record anyway.
bool settleTransfer(SPU& spu, IntakeLock& lock);

} // namespace quorvel
