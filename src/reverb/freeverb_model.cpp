/*
 * Computes a stereo reverb from a mono sum of the input. Every sample feeds all combs in parallel,
 * their sum passes through the all-passes one after another, and the wet gains mix the two sides.
 * All delay lines share one block of storage, cut up by the constructor. Comb feedback stays 0
 * until setRoomSize() is called, so that call has to come before a tail can build up.
 */
#include "reverb/freeverb_model.h"

#include <bit>

namespace quorvel {

namespace {

// Zero or denormal: exponent bits 23..30 all clear.
bool isTiny(float value) { return (std::bit_cast<uint32_t>(value) & 0x7F800000u) == 0; }

constexpr float kAllPassFeedback = 0.5f;

} // namespace

FreeverbModel::FreeverbModel() {
    // With width 1, wet1 equals wet and wet2 is 0, so neither side leaks into the other.
    wet1 = (width + 1.0f) * 0.5f * wet;
    wet2 = wet * ((1.0f - width) * 0.5f);

    // Lines are packed end to end: left comb 0 takes 0..1115, right comb 0 takes 1116..2254, and
    // so on. The lengths must add up to kLineFloats, here 2 * (11024 + 1563) + 12 * 23 = 25450.
    int32_t next = 0;
    auto bindComb = [&](Comb& comb, int32_t length) {
        comb.line = next;
        comb.length = length;
        comb.damping = damping;
        comb.undamped = 1.0f - damping;
        next += length;
    };
    auto bindAllPass = [&](AllPass& allPass, int32_t length) {
        allPass.line = next;
        allPass.length = length;
        allPass.feedback = kAllPassFeedback;
        next += length;
    };
    for (int i = 0; i < kCombs; ++i) {
        bindComb(leftCombs[i], kLeftCombLengths[i]);
        bindComb(rightCombs[i], kLeftCombLengths[i] + kStereoSpread);
    }
    for (int i = 0; i < kAllPasses; ++i) {
        bindAllPass(leftAllPasses[i], kLeftAllPassLengths[i]);
        bindAllPass(rightAllPasses[i], kLeftAllPassLengths[i] + kStereoSpread);
    }
}

void FreeverbModel::setRoomSize(float value) {
    // Maps 0..1 to a feedback of 0.7..0.98, below 1 so the combs decay. roomSize() returns this
    // mapped value, not the argument.
    room = value * 0.28f + 0.7f;
    for (int i = 0; i < kCombs; ++i) {
        leftCombs[i].feedback = room;
        rightCombs[i].feedback = room;
    }
}

float FreeverbModel::runComb(Comb& comb, float* storage, float input) {
    float& slot = storage[comb.line + comb.index];
    float y = slot;
    if (isTiny(y)) {
        y = 0.0f;
    }
    // A one-pole low-pass inside the loop: with damping 0.1 the state becomes 0.9 * y + 0.1 *
    // state, so high frequencies die away faster. The caller gets y unfiltered.
    comb.filterState = y * comb.undamped + comb.filterState * comb.damping;
    if (isTiny(comb.filterState)) {
        comb.filterState = 0.0f;
    }
    slot = input + comb.filterState * comb.feedback;
    if (++comb.index >= comb.length) {
        comb.index = 0;
    }
    return y;
}

float FreeverbModel::runAllPass(AllPass& allPass, float* storage, float input) {
    float& slot = storage[allPass.line + allPass.index];
    float b = slot;
    if (isTiny(b)) {
        b = 0.0f;
    }
    slot = input + b * allPass.feedback;
    if (++allPass.index >= allPass.length) {
        allPass.index = 0;
    }
    return b - input;
}

void FreeverbModel::process(const float* inL, const float* inR, float* outL, float* outR, int32_t count,
                            int32_t stride) {
    float* storage = lines.use();
    for (int32_t n = 0; n < count; ++n) {
        // Both inputs are read before either output is written, so each output may share its own
        // input's buffer.
        const float input = (*inL + *inR) * gain;
        float left = 0.0f;
        float right = 0.0f;
        for (int i = 0; i < kCombs; ++i) {
            left += runComb(leftCombs[i], storage, input);
            right += runComb(rightCombs[i], storage, input);
        }
        for (int i = 0; i < kAllPasses; ++i) {
            left = runAllPass(leftAllPasses[i], storage, left);
            right = runAllPass(rightAllPasses[i], storage, right);
        }
        *outL = left * wet1 + right * wet2 + *inL * dry;
        *outR = right * wet1 + left * wet2 + *inR * dry;
        inL += stride;
        inR += stride;
        outL += stride;
        outR += stride;
    }
}

} // namespace quorvel
