/*
 * Runs a stereo feedback echo over one interleaved circular line, where each frame is read before
 * its slot is overwritten.
 */
#include "reverb/echo_reverb.h"

#include <algorithm>
#include <iterator>

#include "core/sample_math.h"

namespace quorvel {

void EchoReverb::clear() {
    if (dirty) {
        std::fill_n(buffer.use(), kBufferEntries, 0);
        dirty = false;
    }
    position = 0;
}

ReverbOutput EchoReverb::process(int32_t sendL, int32_t sendR) {
    dirty = true;
    int32_t* line = buffer.use();
    int32_t& delayedL = line[position];
    int32_t& delayedR = line[position + 1];
    const int32_t a = mulShift(delayedL, 3 * 64, 8);
    const int32_t b = mulShift(delayedR, 3 * 64, 8);
    delayedL = wrapAdd(sendL, a);
    delayedR = wrapAdd(sendR, b);
    // The mask needs a power-of-two size: 8190 + 2 wraps to 0.
    position = (position + 2) & (kBufferEntries - 1);
    // Half of each side's echo crosses over: a = 1000, b = 0 gives 500 left and 250 right.
    return {wrapAdd(a, b >> 1) >> 1, wrapAdd(a >> 1, b) >> 1};
}

bool EchoReverb::operator==(const EchoReverb& other) const {
    return position == other.position && buffer == other.buffer;
}

} // namespace quorvel
