/*
 * Feeds smoothed, scaled sends into ten recirculating lines per channel and sums what the lines
 * held. Those sums also enter two longer lines whose delayed samples are mixed into the opposite
 * channel. configure turns registers into lengths, gains and weights and rewinds the positions;
 * process then advances the lines by one sample per call.
 */
#include "reverb/tap_line_reverb.h"

#include <algorithm>

#include "core/sample_math.h"
#include "reverb/reverb_registers.h"

namespace quorvel {

using namespace reverb_reg;

namespace {

void advance(int32_t& position, int32_t length) {
    // Incrementing before the test keeps a line of length 0 at position 0.
    if (++position >= length) {
        position = 0;
    }
}

// Recirculates one line: returns what it held, stores the scaled sum back.
int32_t recirculate(int32_t& slot, int32_t input, int32_t feedback) {
    const int32_t held = slot;
    // Held 1000 plus input 3000 at feedback 32768 stores 2000.
    slot = mulShift(clamp16(wrapAdd(held, input)), feedback, 16);
    return held;
}

} // namespace

void TapLineReverb::configure(const uint16_t* r) {
    // A register value of 125 gives 2000 samples; the cut to 16383 keeps the position inside the
    // cross line's storage.
    lengthA = std::min(static_cast<int32_t>(r[apfOffset1]) * 16, kMaxCrossLength);
    lengthB = std::min(static_cast<int32_t>(r[apfOffset2]) * 16, kMaxCrossLength);
    positionA = 0;
    positionB = 0;

    mixBIntoLeft = signExtend16(r[combVolume3]);
    mixAIntoRight = signExtend16(r[combVolume4]);

    // Read unsigned: 0x8000 means 32768 and makes the complement -1.
    smoothing = r[reflectionVolume];
    smoothingComplement = 0x7FFF - smoothing;

    // Two volumes of 0x4000 give 8192, then two thirds of that, 5461.
    gainL = (((signExtend16(r[inputVolumeL]) * signExtend16(r[combVolume1])) >> 15) * 2) / 3;
    gainR = (((signExtend16(r[inputVolumeR]) * signExtend16(r[combVolume2])) >> 15) * 2) / 3;

    feedback = r[wallVolume];

    // Left line i takes the register at 0xDD4 + 4i, right line i its partner
    // at 0xDD6 + 4i. Lengths beyond a line's capacity are cut to the capacity.
    for (int i = 0; i < kLinesPerChannel; ++i) {
        left[i].length = std::min(static_cast<int32_t>(r[sameReflectL + 2 * i]), kLineCapacity);
        right[i].length = std::min(static_cast<int32_t>(r[sameReflectR + 2 * i]), kLineCapacity);
        // Rewinding keeps the position valid when the new length is shorter.
        left[i].position = 0;
        right[i].position = 0;
    }
}

ReverbOutput TapLineReverb::process(int32_t sendL, int32_t sendR) {
    smoothedL = wrapAdd(wrapMul(smoothedL, smoothingComplement), wrapMul(clamp16(sendL), smoothing)) >> 15;
    smoothedR = wrapAdd(wrapMul(smoothedR, smoothingComplement), wrapMul(clamp16(sendR), smoothing)) >> 15;
    const int32_t eL = mulShift(gainL, smoothedL, 15);
    const int32_t eR = mulShift(gainR, smoothedR, 15);

    int32_t* s = samples.use();
    int32_t sumL = 0;
    int32_t sumR = 0;
    for (int i = 0; i < kLinesPerChannel; ++i) {
        TapLine& l = left[i];
        TapLine& r = right[i];
        const int32_t yL = recirculate(s[i * kLineCapacity + l.position], eL, feedback);
        const int32_t yR = recirculate(s[kRightLines + i * kLineCapacity + r.position], eR, feedback);
        // A zero-length line still recirculates its sample 0 but must not be heard.
        if (l.length != 0) {
            sumL += yL;
        }
        if (r.length != 0) {
            sumR += yR;
        }
        advance(l.position, l.length);
        advance(r.position, r.length);
    }

    // The held value is dropped. The output reads the slot after the advance, which is the oldest
    // one, written length - 1 calls ago for lengths above 1.
    recirculate(s[kCrossA + positionA], sumL, feedback);
    recirculate(s[kCrossB + positionB], sumR, feedback);
    advance(positionA, lengthA);
    advance(positionB, lengthB);

    return {clamp16(sumL + mulShift(s[kCrossB + positionB], mixBIntoLeft, 15)),
            clamp16(sumR + mulShift(s[kCrossA + positionA], mixAIntoRight, 15))};
}

} // namespace quorvel
