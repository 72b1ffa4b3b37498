// Throughput of mixFrames, the whole chip's work for a batch of output
// samples as the Mixer runs it (in blocks where it can, frame by frame
// elsewhere): 0 to 24 voices playing looped samples at their sustain level,
// each reverb engine, the decode cache on and off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "mix_workload.h"

#include "core/chip.h"
#include "core/chip_constants.h"
#include "core/registers.h"
#include "reverb/reverb_unit.h"
#include "voice/adsr_envelope.h"
#include "voice/frame.h"
#include "voice/mix_frame.h"

namespace {

using namespace quorvel;
using namespace quorvel::reg;

constexpr int32_t kBatch = 256;            // frames per iteration, the Mixer's staging size

// The chip of mix_workload.h, programmed through its registers and DMA.
struct MixBench {
    MixBench(int voices, int32_t reverbType, bool cached) {
        applied.cacheVagDecode = cached ? 1 : 0;
        applied.reverbType = reverbType;
        std::vector<uint16_t> words = bench::mixWorkloadSamples();
        spu->writeRegister(address(kTransferAddress), ramUnits(bench::kSampleStart));
        spu->writeDmaMem(words.data(), static_cast<int>(words.size()));
        for (const bench::RegisterWrite& w : bench::mixWorkloadRegisters(voices)) {
            spu->writeRegister(address(w.offset), w.value);
        }
        activeVoices = voices;
    }

    // Mixes count frames; the sum of the left samples' magnitudes.
    int64_t mix(int32_t count) {
        int64_t loudness = 0;
        for (int32_t done = 0; done < count; done += kBatch) {
            const int32_t n = std::min(kBatch, count - done);
            mixFrames(*spu, irq, frames, n);
            for (int32_t i = 0; i < n; ++i) loudness += std::abs(frames[i].left);
        }
        return loudness;
    }

    // Every keyed voice is at its sustain level and sounding.
    bool allSustaining() const {
        for (int n = 0; n < activeVoices; ++n) {
            const AdsrEnvelope& e = spu->voices[n].envelope;
            if (e.phase != kPhaseSustain || e.stepper.level == 0) return false;
        }
        return true;
    }

    // Several MiB: on the heap, whatever holds the bench.
    std::unique_ptr<Chip> parts = std::make_unique<Chip>();
    AppliedSettings& applied = parts->applied;
    SPU* const spu = &parts->spu;
    void (*callback)() = nullptr;
    int32_t pendingIrq = 0;
    bool waitingForCpu = false;
    IrqDelivery irq{callback, pendingIrq, waitingForCpu};
    Frame frames[kBatch] = {};
    int activeVoices = 0;
};

// Iterations are batches of 256 frames.
void BM_MixFrame(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto bench = std::make_unique<MixBench>(voices, static_cast<int32_t>(state.range(1)), state.range(2) != 0);
    // A second of sound: the envelopes reach sustain, every sample has looped.
    const int64_t warmLoudness = bench->mix(kOutputRate);
    if (!bench->allSustaining() || (voices > 0 && warmLoudness == 0)) {
        state.SkipWithError("voices are not sustaining after warm-up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench->mix(kBatch));
        benchmark::ClobberMemory();
    }
    if (!bench->allSustaining()) state.SkipWithError("a voice fell silent during the run");
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kOutputRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFrame)
    ->ArgNames({"voices", "reverb", "cached"})
    ->ArgsProduct({{0, 1, 8, 24},
                   {reverb_type::kOff, reverb_type::kTimidity, reverb_type::kFreeverb, reverb_type::kTapLine,
                    reverb_type::kHardware, reverb_type::kEcho},
                   {0, 1}});

} // namespace
