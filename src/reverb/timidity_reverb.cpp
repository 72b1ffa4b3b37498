/*
 * Runs each channel through four delay lines with a low-pass, a high-pass and an output filter.
 * Both channels share the line lengths and positions, and also tapA and tapB, through which one
 * channel's samples reach the other. configure clears the state and derives the lengths from a sum
 * of registers; process runs left, then right, then moves the shared positions.
 */
#include "reverb/timidity_reverb.h"

#include <algorithm>
#include <iterator>

#include "core/chip_constants.h"
#include "core/sample_math.h"
#include "reverb/reverb_registers.h"

namespace quorvel {

namespace {

// Levels: the integer part of 256 × a fraction, applied as a product ≫ 8.
constexpr int32_t kInputLevel = 140;            // 0.55
constexpr int32_t kLowPassInput = 140;          // 0.55
constexpr int32_t kLowPassFeedback = 115;       // 0.45
constexpr int32_t kWidth = 32;                  // 0.125
constexpr int32_t kHighPass = 179;              // 0.7
constexpr int32_t kFeedback = 230;              // 0.9
constexpr int32_t kDelayMix = 217;              // 0.85
constexpr int32_t kOutFilterFeedback = 102;     // 0.4
constexpr int32_t kOutFilterInput = 128;        // 0.5

// Delay factors in hundredths of a millisecond (5.3, 10.5, 44.12, 21.0), kept
// integral so the lengths come out exact.
constexpr int64_t kDelayFactor100[TimidityReverb::kLines] = {530, 1050, 4412, 2100};
constexpr int64_t kLargestRoom = 0x44000;               // register sum of the largest room
// At the largest sum the 0x44000 cancels, so a line's length is 1 + kOutputRate × factor / 25,000,
// rounded down.
constexpr int64_t kLengthDivisor = 0x44000LL * 250;     // 69,632,000

constexpr int32_t level(int32_t a, int32_t b) { return wrapMul(a, b); }

} // namespace

void TimidityReverb::configure(const uint16_t* reverbRegisters) {
    // Must come before the new lengths are set, because clearUsed clears by the current ones.
    // Samples left beyond a shorter length would sound again once the line grew. The flag skips
    // the work when nothing has run since the last clear.
    if (dirty) {
        clearUsed(left);
        clearUsed(right);
        dirty = false;
    }

    int64_t sum = 0;
    // Adds 22 registers, 0xDD0 to 0xDFA, as unsigned values, the two all-pass volumes included.
    // They can add up to far more than the largest room, hence the cap.
    for (int i = reverb_reg::apfVolume1; i <= reverb_reg::apf2R; ++i) {
        sum += reverbRegisters[i];
    }
    sum = std::min(sum, kLargestRoom);
    for (int k = 0; k < kLines; ++k) {
        // The leading 1 keeps a line at least one sample long even when the sum is 0.
        lines[k].length = static_cast<int32_t>(1 + sum * kOutputRate * kDelayFactor100[k] / (kLengthDivisor * 100));
        lines[k].position = 0;
    }
    tapA = 0;
    tapB = 0;
    for (Channel* channel : {&left, &right}) {
        channel->highPass = 0;
        channel->lowPass = 0;
        channel->outFilter = 0;
    }
}

namespace {

constexpr int32_t kLineStart[TimidityReverb::kLines] = {
    0, TimidityReverb::kCapacity[0], TimidityReverb::kCapacity[0] + TimidityReverb::kCapacity[1],
    TimidityReverb::kCapacity[0] + TimidityReverb::kCapacity[1] + TimidityReverb::kCapacity[2]};

} // namespace

void TimidityReverb::clearUsed(Channel& channel) const {
    int32_t* storage = channel.lines.use();
    for (int k = 0; k < kLines; ++k) std::fill_n(storage + kLineStart[k], lines[k].length, 0);
}

int32_t TimidityReverb::processChannel(Channel& c, int32_t send, bool invertLowPass) {
    int32_t* storage = c.lines.use();
    int32_t& l0 = storage[kLineStart[0] + lines[0].position];
    int32_t& l1 = storage[kLineStart[1] + lines[1].position];
    int32_t& l2 = storage[kLineStart[2] + lines[2].position];
    int32_t& l3 = storage[kLineStart[3] + lines[3].position];

    // Uses tapA and tapB as the channel processed before left them, so this must precede their
    // updates below.
    c.lowPass = wrapAdd(wrapAdd(level(wrapAdd(l2, tapB), kLowPassInput), level(c.lowPass, kLowPassFeedback)),
                        level(tapA, kWidth)) >> 8;
    tapA = l3;
    l3 = l0;
    l0 = invertLowPass ? wrapNeg(c.lowPass) : c.lowPass;

    const int32_t a = level(send, kInputLevel) >> 8;
    const int32_t t = level(wrapAdd(a, c.highPass), kHighPass) >> 8;
    // Keeps the filter's change as state: a = 100 from rest gives t = 69 and leaves -31.
    c.highPass = wrapSub(t, a);

    l2 = level(wrapSub(l3, level(a, kFeedback) >> 8), kDelayMix) >> 8;
    tapB = l1;
    l1 = t;

    // From rest, tapA = 1000 makes the filter 500 and the returned sample 1500.
    c.outFilter = wrapAdd(level(kOutFilterFeedback, c.outFilter), level(kOutFilterInput, tapA)) >> 8;
    return wrapAdd(c.outFilter, tapA);
}

ReverbOutput TimidityReverb::process(int32_t sendL, int32_t sendR) {
    dirty = true;
    const int32_t outL = processChannel(left, sendL, true);
    const int32_t outR = processChannel(right, sendR, false);
    // Moved after both channels are done, since they index their lines with the same positions.
    for (Line& line : lines) {
        if (++line.position >= line.length) {
            line.position = 0;
        }
    }
    return {outL, outR};
}

bool TimidityReverb::isSilent() const {
    auto silent = [](const Channel& c) {
        return c.lines.silent() && c.highPass == 0 && c.lowPass == 0 && c.outFilter == 0;
    };
    return silent(left) && silent(right) && tapA == 0 && tapB == 0;
}

// The dirty flag is left out: it records whether a clear is due, not anything that shapes the
// sound.
bool TimidityReverb::operator==(const TimidityReverb& other) const {
    for (int k = 0; k < kLines; ++k) {
        if (lines[k].position != other.lines[k].position || lines[k].length != other.lines[k].length) {
            return false;
        }
    }
    return left == other.left && right == other.right && tapA == other.tapA && tapB == other.tapB;
}

} // namespace quorvel
