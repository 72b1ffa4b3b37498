#pragma once
#include <cstdint>

#include "reverb/reverb_output.h"
#include "reverb/silent_lines.h"

namespace quorvel {

// A plain stereo echo: 4096 frames of delay, three quarters kept per pass.
class EchoReverb {
public:
    static constexpr int32_t kBufferEntries = 8192;   // 4096 frames, L at even, R at odd

    virtual ~EchoReverb() = default;

    // Silences the delay line and rewinds it.
    void clear();

    ReverbOutput process(int32_t sendL, int32_t sendR);

    int32_t sample(int32_t index) const { return buffer.at(static_cast<size_t>(index)); }
    int32_t framePosition() const { return position; }

    bool operator==(const EchoReverb& other) const;

private:
    SilentLines<int32_t, kBufferEntries> buffer;
    int32_t position = 0;   // even index of the next frame
    // The line only needs clearing again once it has run; a burst of register
    // writes then clears it once instead of 32 times.
    bool dirty = false;
};

} // namespace quorvel
