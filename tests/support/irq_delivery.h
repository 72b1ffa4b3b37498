#pragma once
#include <cstdint>

#include "voice/mix_frame.h"

namespace quorvel::test {

// The rest of the Mixer that mixFrame touches: the host's callback, the hits
// not yet handed to it and the wait-for-CPU flag.
struct Delivery {
    void (*callback)() = nullptr;
    int32_t pending = 0;
    bool waiting = false;
    IrqDelivery line() { return IrqDelivery{callback, pending, waiting}; }
};

} // namespace quorvel::test
