#include "recorder/consistent_start.h"

namespace quorvel {

bool settleTransfer(SPU& spu, IntakeLock& lock) {
    const uint32_t since = lock.nowMs();
    // Unsigned difference: correct across the clock's wrap.
    while (!spu.transferReady() && lock.nowMs() - since < kSettleMs) {
        lock.leave();
        lock.yield();
        lock.take();
    }
    if (!spu.transferReady()) return false;
    spu.normaliseTransfer();
    return true;
}

} // namespace quorvel
