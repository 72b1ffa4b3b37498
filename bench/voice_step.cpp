// Cost of one voice-sample: the noise clock plus the steps of all 24 voices,
// as the Mixer runs them once per output sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/chip.h"
#include "core/chip_constants.h"
#include "voice/noise.h"
#include "voice/voice.h"

namespace {

using namespace quorvel;

constexpr int32_t kSampleBlocks = 64;   // blocks of ADPCM per voice's sample

struct BenchChip {
    explicit BenchChip(bool cached) {
        applied.cacheVagDecode = cached ? 1 : 0;
        ctx.irqAddress = 0xFFFE;

        // Filter 1, shift 4, pseudo-random nibbles; the last block loops back.
        uint32_t seed = 12345;
        for (int32_t b = 0; b < kSampleBlocks; ++b) {
            uint8_t* block = spu->soundRam + 0x1000 + b * 16;
            block[0] = 0x14;
            block[1] = b == 0 ? 4 : (b == kSampleBlocks - 1 ? 3 : 0);
            for (int i = 2; i < 16; ++i) {
                seed = seed * 1103515245u + 12345u;
                block[i] = static_cast<uint8_t>(seed >> 16);
            }
        }
    }

    void startVoices() {
        for (int n = 0; n < SPU::kVoices; ++n) {
            Voice& v = spu->voices[n];
            v.startAddress = 0x1000 / 8;
            v.pitch = 3000 + n * 400;
            v.pitchModulation = n % 4 == 1;
            v.noise = n == 23;
            v.volumeLeft.write(0x3FFF);
            v.volumeRight.write(0x8000 | 0x20);   // a slow sweep
            v.envelope.writeWord1(0x000F);        // fast attack, sustain at full
            v.envelope.writeWord2(0x1FC0);        // sustain rate 127: held
            v.keyOn(ctx);
        }
    }

    void sample() {
        clockNoise(ctx.noise);
        for (Voice& v : spu->voices) v.step(ctx);
        ctx.voiceIrqHits = 0;
    }

    // Several MiB: on the heap, whatever holds the bench.
    std::unique_ptr<Chip> parts = std::make_unique<Chip>();
    AppliedSettings& applied = parts->applied;
    ChipContext& ctx = parts->ctx;
    SPU* const spu = &parts->spu;
};

using Clock = std::chrono::steady_clock;

// Items are voice-samples; one iteration is one output sample of all 24 voices.
void report(benchmark::State& state, Clock::duration elapsed) {
    const double samples = static_cast<double>(state.iterations());
    const double voiceSamples = samples * SPU::kVoices;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    state.SetItemsProcessed(static_cast<int64_t>(voiceSamples));
    state.counters["ns_per_voice_sample"] = seconds * 1e9 / voiceSamples;
    state.counters["frames_per_s"] = samples / seconds;
    state.counters["x_realtime"] = samples / seconds / kOutputRate;
}

void BM_VoiceStepActive(benchmark::State& state) {
    BenchChip chip(state.range(0) != 0);
    chip.startVoices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        chip.sample();
        benchmark::DoNotOptimize(chip.spu->voices[23].outputSample);
    }
    report(state, Clock::now() - start);
}
BENCHMARK(BM_VoiceStepActive)->Arg(0)->Arg(1)->ArgName("cached");

void BM_VoiceStepInactive(benchmark::State& state) {
    BenchChip chip(false);
    chip.startVoices();
    for (Voice& v : chip.spu->voices) v.envelope.silence();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        chip.sample();
        benchmark::DoNotOptimize(chip.spu->voices[23].position);
    }
    report(state, Clock::now() - start);
}
BENCHMARK(BM_VoiceStepInactive);

} // namespace
