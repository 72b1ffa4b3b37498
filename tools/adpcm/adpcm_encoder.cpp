#include "adpcm/adpcm_encoder.h"

#include <algorithm>
#include <limits>

#include "adpcm/adpcm_reference_decoder.h"

namespace adpcm {
namespace {

struct Candidate {
    int8_t nibbles[kSamplesPerBlock];
    History history;
    int64_t squaredError;
};

// Greedy nibble choice for one filter and shift: each nibble is the one whose
// exact decode (clamp included) lands closest to the target, given the samples
// already decoded. Gives up once the error passes `bound`.
bool quantize(const int16_t* samples, History history, int filter, int shift, int64_t bound, Candidate& out) {
    int64_t total = 0;
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        int32_t bestSample = 0;
        int64_t bestError = std::numeric_limits<int64_t>::max();
        int8_t bestNibble = 0;
        for (int32_t n = -8; n <= 7; ++n) {
            const int32_t s = decodeSample(n, shift, filter, history);
            const int64_t e = int64_t{s - samples[i]} * (s - samples[i]);
            if (e < bestError) {
                bestError = e;
                bestSample = s;
                bestNibble = static_cast<int8_t>(n);
            }
        }
        total += bestError;
        if (total >= bound) return false;
        out.nibbles[i] = bestNibble;
        history.s2 = history.s1;
        history.s1 = bestSample;
    }
    out.history = history;
    out.squaredError = total;
    return true;
}

} // namespace

EncodedBlock encodeBlock(const int16_t* samples, const History& history, int maxFilter) {
    maxFilter = std::clamp(maxFilter, 0, kFilterCount - 1);
    Candidate best{};
    best.squaredError = std::numeric_limits<int64_t>::max();
    int bestFilter = 0, bestShift = 0;
    Candidate trial{};
    for (int filter = 0; filter <= maxFilter; ++filter) {
        for (int shift = 0; shift <= kMaxShift; ++shift) {
            if (quantize(samples, history, filter, shift, best.squaredError, trial)) {
                best = trial;
                bestFilter = filter;
                bestShift = shift;
            }
        }
    }

    EncodedBlock result;
    result.block[0] = static_cast<uint8_t>(bestFilter << 4 | bestShift);
    for (int i = 0; i < kSamplesPerBlock; i += 2) {
        const uint8_t lo = best.nibbles[i] & 0x0F;
        const uint8_t hi = best.nibbles[i + 1] & 0x0F;
        result.block[2 + i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    result.history = best.history;
    result.squaredError = best.squaredError;
    return result;
}

std::vector<uint8_t> encode(std::span<const int16_t> pcm, const Looping& looping) {
    const size_t blockCount = std::max<size_t>(1, (pcm.size() + kSamplesPerBlock - 1) / kSamplesPerBlock);
    std::optional<size_t> loopBlock;
    if (looping.loopStartSample) {
        loopBlock = std::min(*looping.loopStartSample / kSamplesPerBlock, blockCount - 1);
    }

    std::vector<uint8_t> out(blockCount * kBlockBytes);
    History history;  // key on starts the decoder from zero
    for (size_t b = 0; b < blockCount; ++b) {
        int16_t samples[kSamplesPerBlock] = {};
        const size_t first = b * kSamplesPerBlock;
        const size_t count = first < pcm.size() ? std::min<size_t>(kSamplesPerBlock, pcm.size() - first) : 0;
        std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(first), count, samples);

        const bool isLoopStart = loopBlock && *loopBlock == b;
        const EncodedBlock encoded = encodeBlock(samples, history, isLoopStart ? 0 : kFilterCount - 1);
        history = encoded.history;

        uint8_t flags = 0;
        if (isLoopStart) flags |= kFlagLoopStart;
        if (b + 1 == blockCount) flags |= loopBlock ? (kFlagEnd | kFlagRepeat) : kFlagEnd;
        std::copy(encoded.block.begin(), encoded.block.end(), out.begin() + static_cast<std::ptrdiff_t>(b * kBlockBytes));
        out[b * kBlockBytes + 1] = flags;
    }
    return out;
}

} // namespace adpcm
