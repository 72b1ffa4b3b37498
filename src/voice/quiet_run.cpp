/*
 * Adds one voice's run of frames to the dry sums, and to the reverb sends when there are any,
 * while storing the voice's output before the volumes are applied. The same arithmetic exists
 * twice: a scalar loop, and an AVX2 kernel taking eight frames per group with a masked group for
 * the remainder. Noise and send are template parameters, so the loops carry no branch for them. A
 * table filled once at start-up holds the four variants for the processor, and the entry point
 * indexes it by which pointers are null. A change to the arithmetic on one side must be made on
 * the other too.
 */
#include "voice/quiet_run.h"

#include <cstring>

#include "core/cpu_features.h"
#include "core/sample_math.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set by architecture only. The AVX2 functions carry their own target attribute, so the rest of
// the file stays runnable on x86 processors without AVX2, and the choice falls at run time.
#define QUORVEL_HAVE_AVX2_KERNEL 1
#endif

namespace quorvel {

namespace {

// All products fit in 32 bits: samples are 16-bit, the level at most
// 0xFFFF and the volumes at most 2^14, so the wrapping multiply of the
// vector kernel gives the chip's values.
template <bool Noise, bool Send>
int32_t mixPlain(const QuietRun& run, int32_t frames, int32_t* __restrict output, const RunSums& sums) {
    // With __restrict the sums and output must not overlap one another: a caller passing one array
    // twice would break what the optimiser assumes.
    int32_t* __restrict dryL = sums.dryL;
    int32_t* __restrict dryR = sums.dryR;
    int32_t* __restrict sendL = sums.sendL;
    int32_t* __restrict sendR = sums.sendR;
    const int32_t* slots = run.slots;
    int32_t position = run.position;
    int32_t out = 0;
    for (int32_t j = 0; j < frames; ++j) {
        int32_t sample;
        if constexpr (Noise) {
            sample = run.noise[j];
        } else {
            // The position's upper bits pick the slot, its low 12 bits the fraction: at 0x1800
            // with slots[1] = 100 and slots[2] = 200, the sample is 100 + (100 * 0x800 >> 12) =
            // 150.
            const int32_t a = slots[position >> 12];
            const int32_t b = slots[(position >> 12) + 1];
            sample = a + (((b - a) * (position & 0xFFF)) >> 12);
        }
        // Level 0x8000 is unity here and 0x4000 is unity for the volumes: sample 1000 at level
        // 0x4000 gives 500, and volume 0x2000 makes that 250.
        out = wrapMul(sample, run.level) >> 15;
        const int32_t l = mulShift(run.volumeL, out, 14);
        const int32_t r = mulShift(run.volumeR, out, 14);
        dryL[j] = wrapAdd(dryL[j], l);
        dryR[j] = wrapAdd(dryR[j], r);
        if constexpr (Send) {
            sendL[j] = wrapAdd(sendL[j], l);
            sendR[j] = wrapAdd(sendR[j], r);
        }
        // Taken before the volumes, so a silent volume still leaves the voice's real output here.
        output[j] = out;
        position += run.step;
    }
    return out;
}

using Kernel = int32_t (*)(const QuietRun&, int32_t, int32_t*, const RunSums&);

#ifdef QUORVEL_HAVE_AVX2_KERNEL

// The kernel's state across groups of eight frames.
struct Avx2Run {
    __m256i position;   // of the group's eight frames
    int32_t first;      // of its first frame
};

template <bool Partial>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i loadLanes(const int32_t* at, __m256i mask) {
    // Unset lanes read as zero without touching memory, so the last group may begin fewer than
    // eight entries before an array's end.
    if constexpr (Partial) return _mm256_maskload_epi32(at, mask);
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

template <bool Partial>
[[gnu::target("avx2"), gnu::always_inline]] inline void storeLanes(int32_t* at, __m256i mask, __m256i v) {
    if constexpr (Partial) _mm256_maskstore_epi32(at, mask, v);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// Lanes of b where bit `bit` of `select` is set, of a elsewhere.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pickByBit(__m256i a, __m256i b, __m256i select, int bit) {
    // The blend looks only at each lane's sign bit, so the wanted bit is shifted up to bit 31.
    const __m256 mask = _mm256_castsi256_ps(_mm256_sll_epi32(select, _mm_cvtsi32_si128(31 - bit)));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), mask));
}

// slots[from + offset] for each lane, offsets 0 .. 8 × Vectors − 1: the
// vectors from `from` on, permuted and picked, no gather.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i permuted(const int32_t* from, __m256i offset) {
    // The permute uses only the low three bits of each offset; the higher bits are left for
    // pickByBit to resolve.
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), offset);
}

template <int Vectors>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i readSlots(const int32_t* from, __m256i offset) {
    if constexpr (Vectors == 1) return permuted(from, offset);
    if constexpr (Vectors == 2) return pickByBit(permuted(from, offset), permuted(from + 8, offset), offset, 3);
    if constexpr (Vectors == 4) {
        const __m256i low = pickByBit(permuted(from, offset), permuted(from + 8, offset), offset, 3);
        const __m256i high = pickByBit(permuted(from + 16, offset), permuted(from + 24, offset), offset, 3);
        // Offset 21 is binary 10101: the permutes take index 5, bit 3 clear keeps the vector at
        // from + 16, bit 4 set keeps the high pair, giving slot 16 + 5 = 21.
        return pickByBit(low, high, offset, 4);
    }
}

// One group of eight frames; Partial: only the lanes set in `mask`, for the
// run's last frames. The eight frames of a step up to Vectors source
// samples per frame read at most 8 × Vectors neighbouring slots.
template <bool Noise, bool Send, bool Partial, int Vectors>
[[gnu::target("avx2"), gnu::always_inline]] inline void mixGroup(const QuietRun& run, const int32_t* padded,
                                                                 Avx2Run& state, int32_t j, __m256i mask,
                                                                 int32_t* output, const RunSums& sums) {
    __m256i sample;
    if constexpr (Noise) {
        sample = loadLanes<Partial>(run.noise + j, mask);
    } else {
        // The scalar copy of lane 0's position gives the base without extracting it from the
        // vector. Since step is never negative, no lane's offset falls below zero.
        const int32_t base = state.first >> 12;
        const __m256i offset = _mm256_sub_epi32(_mm256_srai_epi32(state.position, 12), _mm256_set1_epi32(base));
        const __m256i a = readSlots<Vectors>(padded + base, offset);
        const __m256i b = readSlots<Vectors>(padded + base + 1, offset);
        const __m256i f = _mm256_and_si256(state.position, _mm256_set1_epi32(0xFFF));
        sample = _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, a), f), 12));
    }
    const __m256i out = _mm256_srai_epi32(_mm256_mullo_epi32(sample, _mm256_set1_epi32(run.level)), 15);
    const __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(run.volumeL), out), 14);
    const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(run.volumeR), out), 14);
    storeLanes<Partial>(sums.dryL + j, mask, _mm256_add_epi32(loadLanes<Partial>(sums.dryL + j, mask), l));
    storeLanes<Partial>(sums.dryR + j, mask, _mm256_add_epi32(loadLanes<Partial>(sums.dryR + j, mask), r));
    if constexpr (Send) {
        storeLanes<Partial>(sums.sendL + j, mask, _mm256_add_epi32(loadLanes<Partial>(sums.sendL + j, mask), l));
        storeLanes<Partial>(sums.sendR + j, mask, _mm256_add_epi32(loadLanes<Partial>(sums.sendR + j, mask), r));
    }
    storeLanes<Partial>(output + j, mask, out);
    // Both forms of the position must advance together, or the offsets would be taken from the
    // wrong base.
    state.position = _mm256_add_epi32(state.position, _mm256_set1_epi32(8 * run.step));
    state.first += 8 * run.step;
}

template <bool Noise, bool Send, int Vectors>
[[gnu::target("avx2")]] void mixGroups(const QuietRun& run, const int32_t* padded, int32_t frames, int32_t* output,
                                       const RunSums& sums) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    Avx2Run state{_mm256_add_epi32(_mm256_set1_epi32(run.position),
                                   _mm256_mullo_epi32(lanes, _mm256_set1_epi32(run.step))),
                  run.position};
    int32_t j = 0;
    for (; j + 8 <= frames; j += 8) {
        mixGroup<Noise, Send, false, Vectors>(run, padded, state, j, _mm256_set1_epi32(-1), output, sums);
    }
    if (j < frames) {
        // With 13 frames the second group starts at 8, so 5 is compared with the lane numbers and
        // lanes 0 to 4 are set.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(frames - j), lanes);
        mixGroup<Noise, Send, true, Vectors>(run, padded, state, j, mask, output, sums);
    }
}

// Eight frames at a time, the last few under a mask, the slots read from a
// padded copy of the block.
template <bool Noise, bool Send>
[[gnu::target("avx2")]] int32_t mixAvx2(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    if constexpr (Noise) {
        mixGroups<true, Send, 1>(run, nullptr, frames, output, sums);
    } else {
        // Reads reach up to 33 slots past the last one used.
        static_assert(QuietRun::kLinePadding >= 33);
        // A single block has only 29 slots, so whole-vector loads would run off its end. The last
        // base in use is 27, and four vectors from slot 28 end at 59, inside the 64. A line brings
        // its own padding and is read in place.
        alignas(32) int32_t copy[64];
        const int32_t* padded = run.slots;
        if (!run.line) {
            std::memcpy(copy, run.slots, 29 * sizeof(int32_t));
            std::memset(copy + 29, 0, sizeof copy - 29 * sizeof(int32_t));
            padded = copy;
        }
        // The farthest offset in a group is (0xFFF + 7 * step) >> 12: 7 at step 0x1000, 14 at
        // 0x2000 and 28 at 0x3FFF, which fit one, two and four vectors.
        if (run.step <= 0x1000) mixGroups<false, Send, 1>(run, padded, frames, output, sums);
        else if (run.step <= 0x2000) mixGroups<false, Send, 2>(run, padded, frames, output, sums);
        else mixGroups<false, Send, 4>(run, padded, frames, output, sums);
    }
    // Needs at least one frame; the plain loop would return 0 for none.
    return output[frames - 1];
}

#endif

struct Kernels {
    Kernel table[2][2];   // [noise][send]
};

Kernels chooseKernels() {
#ifdef QUORVEL_HAVE_AVX2_KERNEL
    if (hasAvx2()) {
        return {{{mixAvx2<false, false>, mixAvx2<false, true>}, {mixAvx2<true, false>, mixAvx2<true, true>}}};
    }
#endif
    return {{{mixPlain<false, false>, mixPlain<false, true>}, {mixPlain<true, false>, mixPlain<true, true>}}};
}

// Filled during static initialisation, so another file's static initialiser must not mix through
// it: the table may still hold null pointers then.
const Kernels kernels = chooseKernels();

} // namespace

int32_t mixQuietRun(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    // A noise pointer takes precedence over the slots, which are then not read. Only sendL is
    // tested, so sendR must be valid whenever sendL is.
    return kernels.table[run.noise != nullptr][sums.sendL != nullptr](run, frames, output, sums);
}

int32_t mixQuietRunPlain(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    static constexpr Kernel kPlain[2][2] = {{mixPlain<false, false>, mixPlain<false, true>},
                                            {mixPlain<true, false>, mixPlain<true, true>}};
    return kPlain[run.noise != nullptr][sums.sendL != nullptr](run, frames, output, sums);
}

} // namespace quorvel
