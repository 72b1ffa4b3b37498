// Mixer::render: frames mixed straight into the host's buffer, one sample of
// emulated time each; no cycles, no device, no staging.
#include "voice/mixer.h"

namespace quorvel {

int32_t Mixer::render(Frame* frames, int32_t count) {
    // From inside the interrupt callback nothing is rendered (see advance).
    if (count <= 0 || mixing_) return 0;
    return mixFrames(frames, count);
}

} // namespace quorvel
