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

namespace {

// Encodes blocks [first, last) of the padded input starting from `history`;
// `loopFilterLimit` applies to block `first` only.
History encodeRange(const std::vector<int16_t>& padded, size_t first, size_t last, History history,
                    int firstBlockMaxFilter, std::vector<uint8_t>& out) {
    for (size_t b = first; b < last; ++b) {
        const EncodedBlock e = encodeBlock(&padded[b * kSamplesPerBlock], history,
                                           b == first ? firstBlockMaxFilter : kFilterCount - 1);
        std::copy(e.block.begin(), e.block.end(), out.begin() + static_cast<std::ptrdiff_t>(b * kBlockBytes));
        history = e.history;
    }
    return history;
}

constexpr int kLoopAttempts = 6;

struct SettledLoop {
    History entryHistory;  // the history each pass starts from once settled
    int64_t squaredError;  // of a settled pass against the input
};

// Plays the loop over and over from `entry` until a pass starts from the
// history it ends with (or enough passes went by), then measures one pass.
SettledLoop settleLoop(const std::vector<uint8_t>& blocks, const std::vector<int16_t>& padded, size_t first,
                       size_t last, History entry) {
    int16_t decoded[kSamplesPerBlock];
    History h = entry;
    for (int pass = 0; pass < 32; ++pass) {
        const History start = h;
        for (size_t b = first; b < last; ++b) decodeBlock(&blocks[b * kBlockBytes], h, decoded);
        if (h == start) break;
    }
    SettledLoop result{h, 0};
    for (size_t b = first; b < last; ++b) {
        decodeBlock(&blocks[b * kBlockBytes], h, decoded);
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            const int64_t d = int64_t{decoded[i]} - padded[b * kSamplesPerBlock + i];
            result.squaredError += d * d;
        }
    }
    return result;
}

} // namespace

std::vector<uint8_t> encode(std::span<const int16_t> pcm, const Looping& looping) {
    const size_t blockCount = std::max<size_t>(1, (pcm.size() + kSamplesPerBlock - 1) / kSamplesPerBlock);
    std::vector<int16_t> padded(blockCount * kSamplesPerBlock, 0);
    std::copy(pcm.begin(), pcm.end(), padded.begin());
    std::vector<uint8_t> out(blockCount * kBlockBytes);

    if (!looping.loopStartSample) {
        encodeRange(padded, 0, blockCount, History{}, kFilterCount - 1, out);  // key on clears the history
        out[(blockCount - 1) * kBlockBytes + 1] = kFlagEnd;
        return out;
    }

    const size_t loopBlock = std::min(*looping.loopStartSample / kSamplesPerBlock, blockCount - 1);
    const History entry = encodeRange(padded, 0, loopBlock, History{}, kFilterCount - 1, out);

    // After each jump back the loop block follows the loop's own end, whose
    // history differs from the one it was encoded against; the decoder's
    // passes then settle on their own. Candidates are encoded against the
    // history the previous candidate settles on, plus one whose loop block
    // does not predict (filter 0, history-proof); the one that sounds best
    // once settled wins.
    std::vector<uint8_t> best, trial = out;
    int64_t bestError = std::numeric_limits<int64_t>::max();
    History assumed = entry;
    for (int attempt = 0; attempt <= kLoopAttempts; ++attempt) {
        const bool historyProof = attempt == kLoopAttempts;
        encodeRange(padded, loopBlock, blockCount, historyProof ? entry : assumed, historyProof ? 0 : kFilterCount - 1,
                    trial);
        const SettledLoop settled = settleLoop(trial, padded, loopBlock, blockCount, entry);
        if (settled.squaredError < bestError) {
            bestError = settled.squaredError;
            best = trial;
        }
        if (settled.entryHistory == assumed) break;
        assumed = settled.entryHistory;
    }
    out = std::move(best);
    out[loopBlock * kBlockBytes + 1] |= kFlagLoopStart;
    out[(blockCount - 1) * kBlockBytes + 1] |= kFlagEnd | kFlagRepeat;
    return out;
}

} // namespace adpcm
