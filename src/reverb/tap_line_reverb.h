#pragma once
#include <cstdint>

#include "reverb/reverb_output.h"
#include "reverb/silent_lines.h"

namespace quorvel {

// Takes the game's work-area offsets as the lengths (in samples) of ten
// recirculating lines per channel, and the two all-pass offsets as two longer
// lines that cross-feed the channels; the volumes drive an input smoother and
// the gains.
class TapLineReverb {
public:
    static constexpr int kLinesPerChannel = 10;
    static constexpr int32_t kLineCapacity = 8192;
    static constexpr int32_t kCrossCapacity = 16384;
    static constexpr int32_t kMaxCrossLength = kCrossCapacity - 1;

    virtual ~TapLineReverb() = default;

    // Lengths, gains and positions from the registers; the samples in the
    // lines and the smoother states carry over, so a tail survives.
    void configure(const uint16_t* reverbRegisters);

    ReverbOutput process(int32_t sendL, int32_t sendR);

    int32_t leftLength(int line) const { return left[line].length; }
    int32_t rightLength(int line) const { return right[line].length; }
    int32_t crossLengthA() const { return lengthA; }
    int32_t crossLengthB() const { return lengthB; }
    int32_t gainLeft() const { return gainL; }
    int32_t gainRight() const { return gainR; }

    bool operator==(const TapLineReverb&) const = default;

private:
    struct TapLine {
        int32_t length = 0;     // 0 .. kLineCapacity; 0 recirculates sample 0 silently
        int32_t position = 0;
        bool operator==(const TapLine&) const = default;
    };

    // The samples of the left lines, the right lines, then cross lines A and B.
    static constexpr int32_t kRightLines = kLinesPerChannel * kLineCapacity;
    static constexpr int32_t kCrossA = 2 * kLinesPerChannel * kLineCapacity;
    static constexpr int32_t kCrossB = kCrossA + kCrossCapacity;
    static constexpr int32_t kSamples = kCrossB + kCrossCapacity;

    TapLine left[kLinesPerChannel];
    TapLine right[kLinesPerChannel];
    SilentLines<int32_t, kSamples> samples;
    int32_t lengthA = 0;
    int32_t lengthB = 0;
    int32_t positionA = 0;
    int32_t positionB = 0;
    int32_t mixBIntoLeft = 0;
    int32_t mixAIntoRight = 0;
    int32_t smoothing = 0;              // 0 .. 65535
    int32_t smoothingComplement = 0;    // 0x7FFF - smoothing, negative above 0x7FFF
    int32_t gainL = 0;
    int32_t gainR = 0;
    int32_t feedback = 0;               // fraction of 65536
    int32_t smoothedL = 0;
    int32_t smoothedR = 0;
};

} // namespace quorvel
