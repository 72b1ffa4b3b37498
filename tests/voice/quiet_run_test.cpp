// The quiet-run kernel the processor gets (AVX2 where it has it) against the
// plain loop: every step from the permuted to the gathered reads, positions
// anywhere in the block, lengths with and without a partial group of eight,
// noise, the sends on and off, the level above 0x7FFF, negative volumes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "voice/quiet_run.h"
#include "voice/voice.h"

namespace quorvel {
namespace {

struct Mixed {
    std::vector<int32_t> output, dryL, dryR, sendL, sendR;
    int32_t last;
};

Mixed mixWith(bool plain, const QuietRun& run, int32_t frames, bool send) {
    // Sums that already hold other voices' parts.
    Mixed m{std::vector<int32_t>(frames, 7), std::vector<int32_t>(frames, -3), std::vector<int32_t>(frames, 11),
            std::vector<int32_t>(frames, 5), std::vector<int32_t>(frames, -9), 0};
    const RunSums sums{m.dryL.data(), m.dryR.data(), send ? m.sendL.data() : nullptr,
                       send ? m.sendR.data() : nullptr};
    m.last = plain ? mixQuietRunPlain(run, frames, m.output.data(), sums)
                   : mixQuietRun(run, frames, m.output.data(), sums);
    return m;
}

TEST(QuietRun, KernelMatchesThePlainLoop) {
    std::mt19937 rng(77);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    int32_t slots[DecodedBlock::kSlots];
    std::vector<int32_t> noise(512);
    for (int trial = 0; trial < 4000; ++trial) {
        for (int32_t& s : slots) s = pick(-32768, 32767);
        for (int32_t& n : noise) n = pick(-32768, 32767);
        const int32_t step = trial % 5 == 0 ? pick(0x1001, Voice::kMaxStep) : pick(0, 0x1000);
        const int32_t frames = pick(1, 70);
        // A start from which `frames` steps stay inside the block.
        const int32_t room = Voice::kBlockEnd - 1 - (frames - 1) * step;
        if (room < 0) continue;
        const QuietRun run{slots,
                           false,
                           pick(0, room),
                           step,
                           trial % 7 == 0 ? pick(0x8000, 0xFFFF) : pick(0, 0x7FFF),
                           pick(-16384, 16383),
                           pick(-16384, 16383),
                           trial % 4 == 0 ? noise.data() + pick(0, 100) : nullptr};
        const bool send = trial % 3 != 0;
        const Mixed vector = mixWith(false, run, frames, send);
        const Mixed plain = mixWith(true, run, frames, send);
        ASSERT_EQ(vector.output, plain.output) << "trial " << trial;
        ASSERT_EQ(vector.dryL, plain.dryL) << "trial " << trial;
        ASSERT_EQ(vector.dryR, plain.dryR) << "trial " << trial;
        ASSERT_EQ(vector.sendL, plain.sendL) << "trial " << trial;
        ASSERT_EQ(vector.sendR, plain.sendR) << "trial " << trial;
        ASSERT_EQ(vector.last, plain.last) << "trial " << trial;
    }
}

} // namespace
} // namespace quorvel
