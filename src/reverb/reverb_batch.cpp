/*
 * Runs the hardware reverb on eight-lane vectors, where lane i of a vector belongs to the i-th
 * update of the batch. A caller first asks canBatch whether the tap placement lets the eight
 * updates run side by side, then hands updateBatch 16 frames of sends. The kernel splits the
 * frames into even and odd sends, computes and stores the new tap words, reads the final all-pass
 * words back and interleaves the output. It carries the previous sends, the last output and the
 * phase over in the HardwareReverb, but moves neither the work-area position nor the run's k.
 */
#include "reverb/reverb_batch.h"

#include <cstdlib>

#include "core/cpu_features.h"
#include "core/sample_math.h"
#include "reverb/hardware_reverb.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_HAVE_AVX2_KERNEL 1
#endif

namespace quorvel {

using namespace reverb_reg;
using namespace reverb_taps;

namespace {

// Same order as the stores in writeTapsAvx2. A tap stored there but missing here would escape the
// overlap checks in canBatch.
constexpr int kWrites[] = {kApf1L, kApf1R, kApf2L, kApf2R, kSameReflectL, kSameReflectR, kDiffReflectL, kDiffReflectR};
constexpr int kWritten = 8;               // of kWrites, the taps an update writes
// The words read back after the stores to form the output, so they need a check against writes of
// later updates.
constexpr int kFinalReads[] = {kApf1L, kApf2L, kApf1R, kApf2R};

// The batch's lanes lie 1 to 7 updates apart.
bool apart(uint32_t later, uint32_t earlier) { return later > earlier && later - earlier < kBatchUpdates; }

} // namespace

// Lane i of a tap touches word[tap] + i, so two taps meet in one word, in different updates, when
// their start words differ by 1 to 7. The kernel does the reads for eight updates, then the
// stores, then the final reads; a placement passes if that order gives what eight single updates
// would.
bool canBatch(const uint32_t* word, bool masterEnable) {
#ifdef QUORVEL_HAVE_AVX2_KERNEL
    if (!hasAvx2()) return false;
    if (!masterEnable) return true;   // only reads
    for (int w = 0; w < kWritten; ++w) {
        // Example: a write at 104 and a read at 100. Update 0 writes word 104 and update 4 should
        // read that new value, but the batch loads the read tap before anything is stored.
        const uint32_t written = word[kWrites[w]];
        for (int tap = 0; tap < kTapCount; ++tap) {
            // A read of a word that an earlier lane writes (the writes are
            // taps too, read before they are written).
            if (apart(written, word[tap])) return false;
        }
        for (int other = 0; other < kWritten; ++other) {
            if (apart(written, word[kWrites[other]])) return false;
        }
        // The opposite direction: with a final read at 103 and a write at 100, update 0 should see
        // word 103 before update 3 overwrites it, but the batch has stored update 3's value by
        // then.
        for (const int f : kFinalReads) {
            if (apart(word[f], written)) return false;
        }
    }
    return true;
#else
    (void)word;
    (void)masterEnable;
    return false;
#endif
}

#ifdef QUORVEL_HAVE_AVX2_KERNEL

namespace {

// The tap's eight words, one per update, as 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i readTap(const RunTaps& taps, int tap) {
    // Loads 16 bytes without an alignment demand, since a tap may start at any word, and
    // sign-extends them, so 0xFFFF becomes -1.
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.at(tap))));
}

// Clamped to 16 bits by the saturating pack.
[[gnu::target("avx2"), gnu::always_inline]] inline void writeTap(const RunTaps& taps, int tap, __m256i value) {
    // The pack works within 128-bit halves and yields v0-3, v0-3, v4-7, v4-7. Selector 0x08 brings
    // quadwords 0 and 2 together, so the low half holds v0 to v7 in update order. A value of 40000
    // is stored as 32767.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(value, value), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(taps.at(tap)), _mm256_castsi256_si128(packed));
}

// (a × b) >> 15, the product wrapped to 32 bits.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i scale(__m256i a, __m256i b) {
    // The shift is arithmetic and rounds down: -1 × 1 gives -1, not 0.
    return _mm256_srai_epi32(_mm256_mullo_epi32(a, b), 15);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i scaleBy(__m256i a, int32_t b) {
    return scale(a, _mm256_set1_epi32(b));
}

// A reflection: the tap's old word, kept by the complement, plus the new input.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i reflect(const RunTaps& taps, int tap, __m256i in,
                                                                   int32_t complement, int32_t reflection) {
    // The complement can reach 65536, and even then a tap word of -32768 gives -2^31, which still
    // fits the 32-bit product.
    return _mm256_add_epi32(scaleBy(readTap(taps, tap), complement), scaleBy(in, reflection));
}

// The four combs from `first` on, each term scaled before the sum.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i comb(const RunTaps& taps, int first, const int32_t* r) {
    // Relies on the four combs of a channel being neighbours in the Tap enum; the registers behind
    // them alternate left and right instead.
    return _mm256_add_epi32(_mm256_add_epi32(scaleBy(readTap(taps, first), r[combVolume1]),
                                             scaleBy(readTap(taps, first + 1), r[combVolume2])),
                            _mm256_add_epi32(scaleBy(readTap(taps, first + 2), r[combVolume3]),
                                             scaleBy(readTap(taps, first + 3), r[combVolume4])));
}

// 16 frames' sends as the eight even and the eight odd ones.
[[gnu::target("avx2"), gnu::always_inline]] inline void splitFrames(const int32_t* send, __m256i& even, __m256i& odd) {
    // Gathers the even frames of each load in its low half and the odd ones in its high half. The
    // 0x20 permute then joins the low halves (frames 0, 2 .. 14) and 0x31 the high halves (1, 3 ..
    // 15).
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(send)), order);
    const __m256i b =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(send + 8)), order);
    even = _mm256_permute2x128_si256(a, b, 0x20);
    odd = _mm256_permute2x128_si256(a, b, 0x31);
}

// Inverse of splitFrames. The unpacks interleave within 128-bit halves, leaving pairs 0, 1, 4, 5
// in low and 2, 3, 6, 7 in high, so the permutes must put the halves back into frame order.
[[gnu::target("avx2"), gnu::always_inline]] inline void joinFrames(int32_t* out, __m256i even, __m256i odd) {
    const __m256i low = _mm256_unpacklo_epi32(even, odd);
    const __m256i high = _mm256_unpackhi_epi32(even, odd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

// As HardwareReverb::writeTaps, lane by lane.
[[gnu::target("avx2")]] void writeTapsAvx2(const HardwareReverb& h, __m256i sendEvenL, __m256i sendOddL,
                                            __m256i sendEvenR, __m256i sendOddR, const RunTaps& taps) {
    const int32_t* r = h.registers;
    // An update's input is the mean of its even and odd send, rounded down: 3 and 4 give 3, -3 and
    // -4 give -4.
    const __m256i mL = _mm256_srai_epi32(_mm256_add_epi32(sendEvenL, sendOddL), 1);
    const __m256i mR = _mm256_srai_epi32(_mm256_add_epi32(sendEvenR, sendOddR), 1);
    const __m256i inL = scaleBy(mL, r[inputVolumeL]);
    const __m256i inR = scaleBy(mR, r[inputVolumeR]);
    const int32_t wall = r[wallVolume];
    const __m256i sameL = _mm256_add_epi32(scaleBy(readTap(taps, kSameSourceL), wall), inL);
    const __m256i sameR = _mm256_add_epi32(scaleBy(readTap(taps, kSameSourceR), wall), inR);
    // The different-side reflections cross over: the left one is fed from the right source and the
    // right one from the left.
    const __m256i diffL = _mm256_add_epi32(scaleBy(readTap(taps, kDiffSourceR), wall), inL);
    const __m256i diffR = _mm256_add_epi32(scaleBy(readTap(taps, kDiffSourceL), wall), inR);
    const int32_t reflection = r[reflectionVolume];
    const int32_t complement = h.reflectionComplement;
    // Computed here but stored last. Every tap read in this function comes before the first store,
    // which is the order canBatch's checks assume; moving a load below a store would break them.
    const __m256i newSameL = reflect(taps, kSameReflectL, sameL, complement, reflection);
    const __m256i newSameR = reflect(taps, kSameReflectR, sameR, complement, reflection);
    const __m256i newDiffL = reflect(taps, kDiffReflectL, diffL, complement, reflection);
    const __m256i newDiffR = reflect(taps, kDiffReflectR, diffR, complement, reflection);
    const __m256i combL = comb(taps, kComb1L, r);
    const __m256i combR = comb(taps, kComb1R, r);
    const __m256i a1L = readTap(taps, kApfSource1L);
    const __m256i a1R = readTap(taps, kApfSource1R);
    const __m256i a2L = readTap(taps, kApfSource2L);
    const __m256i a2R = readTap(taps, kApfSource2R);
    const int32_t apfVol1 = r[apfVolume1];
    const int32_t apfVol2 = r[apfVolume2];
    const int32_t flipped = h.flippedApfVolume;
    writeTap(taps, kApf1L, _mm256_sub_epi32(combL, scaleBy(a1L, apfVol1)));
    writeTap(taps, kApf1R, _mm256_sub_epi32(combR, scaleBy(a1R, apfVol1)));
    // The second all-pass takes the comb sum as it is, not the clamped word just stored for the
    // first one.
    writeTap(taps, kApf2L,
             _mm256_sub_epi32(_mm256_sub_epi32(scaleBy(combL, apfVol1), scaleBy(a2L, apfVol2)), scaleBy(a1L, flipped)));
    writeTap(taps, kApf2R,
             _mm256_sub_epi32(_mm256_sub_epi32(scaleBy(combR, apfVol1), scaleBy(a2R, apfVol2)), scaleBy(a1R, flipped)));
    writeTap(taps, kSameReflectL, newSameL);
    writeTap(taps, kSameReflectR, newSameR);
    writeTap(taps, kDiffReflectL, newDiffL);
    writeTap(taps, kDiffReflectR, newDiffR);
}

// The even frames repeat the last output, the odd ones the midpoint between
// it and the new one.
[[gnu::target("avx2")]] void outputs(int32_t* out, __m256i fresh, int32_t& last) {
    // Rotates the new values up one lane and puts the carried output in lane 0. With last = 10 and
    // fresh = 20, 40, .. the lanes hold 10, 20, .. and the frames come out as 10, 15, 20, 30, ..
    const __m256i before = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(fresh, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6)), _mm256_set1_epi32(last), 1);
    joinFrames(out, before, _mm256_srai_epi32(_mm256_add_epi32(fresh, before), 1));
    last = _mm256_extract_epi32(fresh, 7);
}

[[gnu::target("avx2")]] void updateBatchAvx2(HardwareReverb& h, const int32_t* sendL, const int32_t* sendR,
                                              int32_t* outL, int32_t* outR, const RunTaps& taps,
                                              bool masterEnable) {
    __m256i evenL, oddL, evenR, oddR;
    splitFrames(sendL, evenL, oddL);
    splitFrames(sendR, evenR, oddR);
    if (masterEnable) writeTapsAvx2(h, evenL, oddL, evenR, oddR, taps);
    // Read back from memory after the stores, so the output uses the clamped words. With the
    // master enable off, the same reads pick up whatever the work area holds.
    const __m256i newL = _mm256_srai_epi32(_mm256_add_epi32(readTap(taps, kApf1L), readTap(taps, kApf2L)), 1);
    const __m256i newR = _mm256_srai_epi32(_mm256_add_epi32(readTap(taps, kApf1R), readTap(taps, kApf2R)), 1);
    outputs(outL, newL, h.outputL);
    outputs(outR, newR, h.outputR);
    // Index 14 is the batch's last even frame, the one single updates would have remembered. The
    // sends are read again after the outputs are stored, so the output buffers must not overlap
    // them.
    h.previousSendL = sendL[kBatchFrames - 2];
    h.previousSendR = sendR[kBatchFrames - 2];
    // Adding 16 leaves bit 0 as it was, so the next sample is again an even one.
    h.phase = wrapAdd(h.phase, kBatchFrames);
}

} // namespace

#endif

// Call this after canBatch has accepted the same placement and enable, on an even phase, with 16
// frames in each buffer and no tap wrapping in the eight updates.
void updateBatch(HardwareReverb& reverb, const int32_t* sendL, const int32_t* sendR, int32_t* outL, int32_t* outR,
                 const RunTaps& taps, bool masterEnable) {
#ifdef QUORVEL_HAVE_AVX2_KERNEL
    updateBatchAvx2(reverb, sendL, sendR, outL, outR, taps, masterEnable);
#else
    (void)reverb, (void)sendL, (void)sendR, (void)outL, (void)outR, (void)taps, (void)masterEnable;
    std::abort();   // canBatch said no
#endif
}

} // namespace quorvel
