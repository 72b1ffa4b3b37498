#pragma once
#include <cstdint>

#include "reverb/reverb_output.h"
#include "reverb/silent_lines.h"

namespace quorvel {

// A compact integer reverb: four delay lines per channel with crossed
// feedback, a high-pass on the input, a low-pass in the loop and an output
// filter. Only the delay lengths follow the game's registers (the room size).
class TimidityReverb {
public:
    static constexpr int kLines = 4;
    static constexpr int32_t kCapacity[kLines] = {1376, 2736, 11472, 5472};

    virtual ~TimidityReverb() = default;

    // Derives the lengths from the register sum and silences lines and filters.
    void configure(const uint16_t* reverbRegisters);

    ReverbOutput process(int32_t sendL, int32_t sendR);

    int32_t length(int line) const { return lines[line].length; }
    int32_t position(int line) const { return lines[line].position; }
    // True when every line sample and filter state is 0.
    bool isSilent() const;

    bool operator==(const TimidityReverb& other) const;

private:
    struct Line {
        int32_t position = 0;
        int32_t length = 1;
    };
    static constexpr int32_t kChannelCapacity = kCapacity[0] + kCapacity[1] + kCapacity[2] + kCapacity[3];
    // One channel's storage, its four lines end to end; both channels share
    // the positions and lengths.
    struct Channel {
        SilentLines<int32_t, kChannelCapacity> lines;
        int32_t highPass = 0;
        int32_t lowPass = 0;
        int32_t outFilter = 0;
        bool operator==(const Channel&) const = default;
    };

    // The ten steps of one channel; the left stores the low-pass negated.
    int32_t processChannel(Channel& channel, int32_t send, bool invertLowPass);
    void clearUsed(Channel& channel) const;

    Line lines[kLines];
    Channel left;
    Channel right;
    int32_t tapA = 0;   // carried from step to step and from left to right
    int32_t tapB = 0;
    // Since the last configuration the engine has touched only the first
    // `length` entries of each line, and only if it ran at all; clearing just
    // those keeps a burst of 32 register writes from clearing 168 KiB 32 times.
    bool dirty = false;
};

} // namespace quorvel
