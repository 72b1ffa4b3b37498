#include "voice/quiet_run.h"

#include "core/sample_math.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_HAVE_AVX2_KERNEL 1
#endif

namespace quorvel {

namespace {

// All products fit in 32 bits: samples are 16-bit, the level at most
// 0xFFFF and the volumes at most 2^14, so the wrapping multiply of the
// vector kernel gives the chip's values.
template <bool Noise, bool Send>
int32_t mixPlain(const QuietRun& run, int32_t frames, int32_t* __restrict output, const RunSums& sums) {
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
            const int32_t a = slots[position >> 12];
            const int32_t b = slots[(position >> 12) + 1];
            sample = a + (((b - a) * (position & 0xFFF)) >> 12);
        }
        out = wrapMul(sample, run.level) >> 15;
        const int32_t l = mulShift(run.volumeL, out, 14);
        const int32_t r = mulShift(run.volumeR, out, 14);
        dryL[j] = wrapAdd(dryL[j], l);
        dryR[j] = wrapAdd(dryR[j], r);
        if constexpr (Send) {
            sendL[j] = wrapAdd(sendL[j], l);
            sendR[j] = wrapAdd(sendR[j], r);
        }
        output[j] = out;
        position += run.step;
    }
    return out;
}

using Kernel = int32_t (*)(const QuietRun&, int32_t, int32_t*, const RunSums&);

#ifdef QUORVEL_HAVE_AVX2_KERNEL

// Eight frames at a time. Up to one source sample per frame, the eight
// frames read at most nine neighbouring slots: two loads from a padded copy
// and a permute each. Faster steps gather.
[[gnu::target("avx2")]] inline void addTo(int32_t* at, __m256i v) {
    __m256i* p = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), v));
}

[[gnu::target("avx2")]] inline __m256i load8(const int32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

template <bool Noise, bool Send>
[[gnu::target("avx2")]] int32_t mixAvx2(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    const int32_t whole = frames & ~7;
    if (whole == 0) return mixPlain<Noise, Send>(run, frames, output, sums);

    alignas(32) int32_t padded[48] = {};
    const bool narrow = run.step <= 0x1000;
    if (!Noise && narrow) {
        for (int i = 0; i < 29; ++i) padded[i] = run.slots[i];
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i position =
        _mm256_add_epi32(_mm256_set1_epi32(run.position), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(run.step)));
    const __m256i advance = _mm256_set1_epi32(8 * run.step);
    const __m256i level = _mm256_set1_epi32(run.level);
    const __m256i volumeL = _mm256_set1_epi32(run.volumeL);
    const __m256i volumeR = _mm256_set1_epi32(run.volumeR);
    const __m256i fraction = _mm256_set1_epi32(0xFFF);
    const __m256i one = _mm256_set1_epi32(1);
    int32_t first = run.position;
    for (int32_t j = 0; j < whole; j += 8) {
        __m256i sample;
        if constexpr (Noise) {
            sample = load8(run.noise + j);
        } else {
            const __m256i index = _mm256_srai_epi32(position, 12);
            __m256i a, b;
            if (narrow) {
                const int32_t base = first >> 12;
                const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
                a = _mm256_permutevar8x32_epi32(load8(padded + base), offset);
                b = _mm256_permutevar8x32_epi32(load8(padded + base + 1), offset);
            } else {
                a = _mm256_i32gather_epi32(run.slots, index, 4);
                b = _mm256_i32gather_epi32(run.slots, _mm256_add_epi32(index, one), 4);
            }
            const __m256i f = _mm256_and_si256(position, fraction);
            sample = _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, a), f), 12));
        }
        const __m256i out = _mm256_srai_epi32(_mm256_mullo_epi32(sample, level), 15);
        const __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(volumeL, out), 14);
        const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(volumeR, out), 14);
        addTo(sums.dryL + j, l);
        addTo(sums.dryR + j, r);
        if constexpr (Send) {
            addTo(sums.sendL + j, l);
            addTo(sums.sendR + j, r);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + j), out);
        position = _mm256_add_epi32(position, advance);
        first += 8 * run.step;
    }
    if (whole == frames) return output[frames - 1];
    QuietRun rest = run;
    rest.position = first;
    if (Noise) rest.noise += whole;
    const RunSums tail{sums.dryL + whole, sums.dryR + whole, Send ? sums.sendL + whole : nullptr,
                       Send ? sums.sendR + whole : nullptr};
    return mixPlain<Noise, Send>(rest, frames - whole, output + whole, tail);
}

#endif

struct Kernels {
    Kernel table[2][2];   // [noise][send]
};

Kernels chooseKernels() {
#ifdef QUORVEL_HAVE_AVX2_KERNEL
    // Runs while the library loads, maybe before libgcc's own constructor
    // has looked at the processor.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return {{{mixAvx2<false, false>, mixAvx2<false, true>}, {mixAvx2<true, false>, mixAvx2<true, true>}}};
    }
#endif
    return {{{mixPlain<false, false>, mixPlain<false, true>}, {mixPlain<true, false>, mixPlain<true, true>}}};
}

const Kernels kernels = chooseKernels();

} // namespace

int32_t mixQuietRun(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    return kernels.table[run.noise != nullptr][sums.sendL != nullptr](run, frames, output, sums);
}

int32_t mixQuietRunPlain(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums) {
    static constexpr Kernel kPlain[2][2] = {{mixPlain<false, false>, mixPlain<false, true>},
                                            {mixPlain<true, false>, mixPlain<true, true>}};
    return kPlain[run.noise != nullptr][sums.sendL != nullptr](run, frames, output, sums);
}

} // namespace quorvel
