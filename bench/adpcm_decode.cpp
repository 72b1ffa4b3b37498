// Cost of making a block playable: one ADPCM decode, and loadBlock with the
// decode cache off, on a valid entry, and on an entry just invalidated.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/chip.h"
#include "core/chip_constants.h"
#include "voice/adpcm.h"
#include "voice/load_block.h"

namespace {

using namespace quorvel;

constexpr int32_t kBlocks = 256;

// The most blocks the chip can ask for in a second of output: all 24 voices
// at the highest pitch (0x3FFF, almost four samples a step) cross into a new
// block every 28 / 4 output samples.
constexpr double kWorstBlocksPerSecond = 24.0 * kOutputRate * 0x3FFF / 4096 / 28;

// Blocks made playable per second, as a multiple of that worst case.
void reportRealTime(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["x_realtime_worst"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kWorstBlocksPerSecond, benchmark::Counter::kIsRate);
}

struct BenchChip {
    BenchChip() {
        uint32_t seed = 99;
        for (int32_t b = 0; b < kBlocks; ++b) {
            uint8_t* block = spu->soundRam + b * 16;
            block[0] = static_cast<uint8_t>(((b % 5) << 4) | (b % 13));
            for (int i = 2; i < 16; ++i) {
                seed = seed * 1103515245u + 12345u;
                block[i] = static_cast<uint8_t>(seed >> 16);
            }
        }
    }
    // Several MiB: on the heap, whatever holds the bench.
    std::unique_ptr<Chip> parts = std::make_unique<Chip>();
    AppliedSettings& applied = parts->applied;
    DecodeCache* const cache = &parts->decodeCache;
    ChipContext& ctx = parts->ctx;
    SPU* const spu = &parts->spu;
};

void BM_DecodeAdpcmBlock(benchmark::State& state) {
    BenchChip chip;
    int32_t out[28];
    AdpcmHistory history;
    int32_t b = 0;
    for (auto _ : state) {
        history = decodeAdpcmBlock(chip.spu->soundRam + b * 16, history, out);
        benchmark::DoNotOptimize(out);
        b = (b + 1) % kBlocks;
    }
    reportRealTime(state);
}
BENCHMARK(BM_DecodeAdpcmBlock);

// mode 0: cache off; 1: cache on, entries valid; 2: cache on, entry invalidated first.
void BM_LoadBlock(benchmark::State& state) {
    BenchChip chip;
    const int mode = static_cast<int>(state.range(0));
    chip.applied.cacheVagDecode = mode == 0 ? 0 : 1;
    Voice& voice = chip.spu->voices[0];
    int32_t b = 0;
    for (auto _ : state) {
        voice.currentBlock = b * 2;
        if (mode == 2) chip.cache->invalidate(static_cast<uint32_t>(b) * 16);
        loadBlock(voice, chip.ctx, false);
        benchmark::DoNotOptimize(voice.block.slots);
        b = (b + 1) % kBlocks;
    }
    reportRealTime(state);
}
BENCHMARK(BM_LoadBlock)->Arg(0)->Arg(1)->Arg(2);

} // namespace
