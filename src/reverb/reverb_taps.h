#pragma once
#include <cstddef>
#include <cstdint>

#include "reverb/reverb_registers.h"
#include "reverb/work_area.h"

// The hardware reverb's taps: the words of the work area one update reads
// and writes, named, with their offsets from the registers.
namespace quorvel::reverb_taps {

// The words an update touches, as offsets from the position.
enum Tap : int {
    kSameSourceL, kSameSourceR, kDiffSourceL, kDiffSourceR,
    kSameReflectL, kSameReflectR, kDiffReflectL, kDiffReflectR,
    kComb1L, kComb2L, kComb3L, kComb4L, kComb1R, kComb2R, kComb3R, kComb4R,
    kApfSource1L, kApfSource1R, kApfSource2L, kApfSource2R,
    kApf1L, kApf1R, kApf2L, kApf2R,
    kTapCount
};

// A tap's offset in 8-byte units; the all-pass sources lie before their
// taps and may be negative.
constexpr int32_t tapOffset(const int32_t* r, int tap) {
    switch (tap) {
    case kSameSourceL: return r[reverb_reg::sameSourceL];
    case kSameSourceR: return r[reverb_reg::sameSourceR];
    case kDiffSourceL: return r[reverb_reg::diffSourceL];
    case kDiffSourceR: return r[reverb_reg::diffSourceR];
    case kSameReflectL: return r[reverb_reg::sameReflectL];
    case kSameReflectR: return r[reverb_reg::sameReflectR];
    case kDiffReflectL: return r[reverb_reg::diffReflectL];
    case kDiffReflectR: return r[reverb_reg::diffReflectR];
    case kComb1L: return r[reverb_reg::comb1L];
    case kComb2L: return r[reverb_reg::comb2L];
    case kComb3L: return r[reverb_reg::comb3L];
    case kComb4L: return r[reverb_reg::comb4L];
    case kComb1R: return r[reverb_reg::comb1R];
    case kComb2R: return r[reverb_reg::comb2R];
    case kComb3R: return r[reverb_reg::comb3R];
    case kComb4R: return r[reverb_reg::comb4R];
    case kApfSource1L: return r[reverb_reg::apf1L] - r[reverb_reg::apfOffset1];
    case kApfSource1R: return r[reverb_reg::apf1R] - r[reverb_reg::apfOffset1];
    case kApfSource2L: return r[reverb_reg::apf2L] - r[reverb_reg::apfOffset2];
    case kApfSource2R: return r[reverb_reg::apf2R] - r[reverb_reg::apfOffset2];
    case kApf1L: return r[reverb_reg::apf1L];
    case kApf1R: return r[reverb_reg::apf1R];
    case kApf2L: return r[reverb_reg::apf2L];
    default: return r[reverb_reg::apf2R];
    }
}


// The taps of a run of updates in which none wraps: each word from base,
// found once, plus the updates since.
struct RunTaps {
    uint8_t* origin;   // sound RAM at base; little-endian words
    const uint32_t* word;
    uint32_t k;

    uint8_t* at(int tap) const { return origin + 2 * static_cast<size_t>(word[tap] + k); }
    int32_t read(int tap) const { return loadRamWord(at(tap)); }
    void write(int tap, int32_t value) const { storeRamWord(at(tap), value); }
};

} // namespace quorvel::reverb_taps
